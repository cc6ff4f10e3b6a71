/*
 * Writes console text as UTF-8 to the standard streams and turns SIGINT and SIGTERM into a flag
 * the run can poll.
 */
#include "platform/console.h"

#include <csignal>
#include <cstdio>

namespace halvex {
namespace {

std::atomic<bool>* g_stop = nullptr;

// Does no more than a lock-free atomic store, which is allowed in a signal handler.
void OnStopSignal(int) {
    if (g_stop != nullptr) g_stop->store(true);
}

}  // namespace

void WriteConsoleText(ConsoleStream stream, WStringView text) {
    std::FILE* file = stream == ConsoleStream::Output ? stdout : stderr;
    const std::string utf8 = Utf16ToUtf8(text);
    std::fwrite(utf8.data(), 1, utf8.size(), file);
    // Flushed at once so buffered text does not wait for later output.
    std::fflush(file);
}

void WatchStopRequests(std::atomic<bool>& stop) {
    static_assert(std::atomic<bool>::is_always_lock_free, "set from a signal handler");
    // Set before the handlers are installed, so the first signal already finds the flag.
    g_stop = &stop;
    struct sigaction action {};
    action.sa_handler = OnStopSignal;
    sigemptyset(&action.sa_mask);
    // Interrupted waits go on: the run stops where it checks the flag.
    action.sa_flags = SA_RESTART;
    sigaction(SIGINT, &action, nullptr);
    sigaction(SIGTERM, &action, nullptr);
}

}  // namespace halvex
