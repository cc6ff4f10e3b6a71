/*
 * Listens on a loopback port that Winsock picks and polls it with a non-blocking accept, after
 * starting Winsock once per process.
 */
#include <winsock2.h>

#include "tests/support/loopback_listener.h"

namespace halvex::test {

LoopbackListener::LoopbackListener() {
    // Sockets for the rest of the test process.
    static const bool started = [] {
        WSADATA data;
        return WSAStartup(MAKEWORD(2, 2), &data) == 0;
    }();
    // The static's initializer runs once, so after a failed WSAStartup every later listener also
    // stays at port 0.
    if (!started) return;
    const SOCKET s = socket(AF_INET, SOCK_STREAM, IPPROTO_TCP);
    if (s == INVALID_SOCKET) return;
    socket_ = static_cast<std::intptr_t>(s);
    u_long nonBlocking = 1;
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    int length = sizeof address;
    // Without FIONBIO, accept would block Connected() while no connection waits; if a step here
    // fails, port_ stays 0 and the destructor closes the socket.
    if (ioctlsocket(s, FIONBIO, &nonBlocking) != 0 ||
        bind(s, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 || listen(s, 4) != 0 ||
        getsockname(s, reinterpret_cast<sockaddr*>(&address), &length) != 0)
        return;
    port_ = ntohs(address.sin_port);
}

LoopbackListener::~LoopbackListener() {
    if (socket_ != -1) closesocket(static_cast<SOCKET>(socket_));
}

bool LoopbackListener::Connected() {
    if (socket_ == -1) return false;
    const SOCKET client = accept(static_cast<SOCKET>(socket_), nullptr, nullptr);
    if (client == INVALID_SOCKET) return false;
    closesocket(client);
    return true;
}

}  // namespace halvex::test
