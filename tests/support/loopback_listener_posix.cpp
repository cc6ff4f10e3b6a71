/*
 * Opens a non-blocking loopback socket on a port the kernel picks; Connected() then polls its
 * queue without needing a thread.
 */
#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include "tests/support/loopback_listener.h"

namespace halvex::test {

LoopbackListener::LoopbackListener() {
    const int fd = socket(AF_INET, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
    if (fd < 0) return;
    socket_ = fd;
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t length = sizeof address;
    // The zeroed sin_port asks for any free port, which getsockname reads back; on failure port_
    // stays 0.
    if (bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 || listen(fd, 4) != 0 ||
        getsockname(fd, reinterpret_cast<sockaddr*>(&address), &length) != 0)
        return;
    port_ = ntohs(address.sin_port);
}

LoopbackListener::~LoopbackListener() {
    if (socket_ >= 0) close(static_cast<int>(socket_));
}

bool LoopbackListener::Connected() {
    if (socket_ < 0) return false;
    // Takes one connection off the queue, so the next call needs another to return true.
    const int client = accept(static_cast<int>(socket_), nullptr, nullptr);
    if (client < 0) return false;
    close(client);
    return true;
}

}  // namespace halvex::test
