/*
 * Holds the process-wide request bounds in four atomics, so setters and requests on different
 * threads share them without a lock.
 */
#include "platform/internet.h"

#include <atomic>

namespace halvex {
namespace {

std::atomic<long long> g_connectTimeoutMs{60000};
std::atomic<long long> g_receiveTimeoutMs{30000};
std::atomic<long long> g_lowSpeedBytes{1024};
std::atomic<long long> g_lowSpeedWindowS{60};

}  // namespace

void SetInternetTimeouts(std::chrono::milliseconds connect, std::chrono::milliseconds receive) {
    g_connectTimeoutMs = connect.count();
    g_receiveTimeoutMs = receive.count();
}

void SetInternetLowSpeedLimit(std::size_t bytes, std::chrono::seconds window) {
    g_lowSpeedBytes = static_cast<long long>(bytes);
    g_lowSpeedWindowS = window.count();
}

// Each field is loaded separately, so a call that overlaps a setter can pair the new connect
// time-out with the old receive one.
InternetBounds CurrentInternetBounds() {
    return {std::chrono::milliseconds(g_connectTimeoutMs.load()), std::chrono::milliseconds(g_receiveTimeoutMs.load()),
            g_lowSpeedBytes.load(), std::chrono::seconds(g_lowSpeedWindowS.load())};
}

}  // namespace halvex
