// The console the program was started from: its output streams and its stop requests.
// On Linux the standard streams and SIGINT/SIGTERM. On Windows the program has no console
// of its own (a windowed program): it writes to the standard handles it was given, else
// to the console of the process that started it (AttachConsole), and takes Ctrl+C,
// Ctrl+Break and the console's closing (SetConsoleCtrlHandler) as a stop request.
#pragma once

#include <atomic>

#include "platform/text.h"

namespace halvex {

enum class ConsoleStream { Output, Error };

// Writes `text` (UTF-8 when the stream is a file or pipe); nothing when there is none.
void WriteConsoleText(ConsoleStream stream, WStringView text);

// From now on a stop request sets `stop` (which must live until the process ends) and
// the process goes on, so the run can stop at its next safe point.
void WatchStopRequests(std::atomic<bool>& stop);

}  // namespace halvex
