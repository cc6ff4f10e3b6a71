// The process-wide run log: "halvexupdate.log", UTF-16LE without byte-order mark, LF
// line ends, one write and one flush per line, written from the UI thread and the
// install worker.
#pragma once

#include <cstdint>

#include "platform/text.h"

namespace halvex {

inline constexpr std::size_t kLogLineCapacity = 1024;  // units, terminator included
inline constexpr int kLogLevel = 2;                     // the level every caller passes

// Resets the log state (level mask 7, outputs: file and debugger) and opens `path`
// (a Windows path) for appending. False when the file cannot be opened; lines then go
// to the debugger output only.
bool LogOpen(WStringView path);

void LogWriteV(uint32_t threadId, WStringView source, int level, WStringView format,
               std::initializer_list<FormatArg> args);

template <class... Args>
void LogWrite(uint32_t threadId, WStringView source, int level, WStringView format, const Args&... args) {
    LogWriteV(threadId, source, level, format, {FormatArg(args)...});
}

// The line of the calling thread with an empty source and level 2, as every writer does.
template <class... Args>
void Log(WStringView format, const Args&... args);

// The three banner lines with the current local time.
void LogWriteBanner();

// Opens the run log of a working folder: "%s\log" made, LogOpen on
// "%s\halvexupdate.log", the banner. A failure only turns file logging off.
void OpenRunLog(WStringView workDir);

// Opens a second file that gets every line from now on, in UTF-8 (the log a deployment
// system names); replaces what was there. Kept when the run log is opened anew. False
// when the file cannot be written.
bool LogCopyOpen(WStringView path);
void LogCopyClose();

// Builds the whole line as LogWrite does (exposed for tests of the cut).
WString LogFormatLine(uint32_t threadId, WStringView source, WStringView format,
                      std::initializer_list<FormatArg> args);

}  // namespace halvex

#include "platform/process_info.h"

template <class... Args>
void halvex::Log(WStringView format, const Args&... args) {
    LogWriteV(GetCurrentThreadId(), WStringView(), kLogLevel, format, {FormatArg(args)...});
}
