// A TCP socket listening on 127.0.0.1 that never answers: a test points an address at its
// port and afterwards asks whether anything tried to connect.
#pragma once

#include <cstdint>

namespace halvex::test {

class LoopbackListener {
public:
    LoopbackListener();
    ~LoopbackListener();
    LoopbackListener(const LoopbackListener&) = delete;
    LoopbackListener& operator=(const LoopbackListener&) = delete;

    // False when no socket could be opened; the port is 0 then.
    bool listening() const { return port_ != 0; }
    std::uint16_t port() const { return port_; }
    // True when a connection is waiting; never blocks.
    bool Connected();

private:
    std::intptr_t socket_ = -1;
    std::uint16_t port_ = 0;
};

}  // namespace halvex::test
