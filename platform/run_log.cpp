#include "platform/run_log.h"

#include <cstdio>
#include <ctime>

#include "platform/debug_output.h"
#include "platform/directory.h"
#include "platform/local_time.h"
#include "platform/path.h"

namespace halvex {
namespace {

constexpr uint32_t kOutputStdout = 1;
constexpr uint32_t kOutputDebugger = 2;
constexpr uint32_t kOutputFile = 8;

struct LogState {
    uint32_t levelMask = 7;
    uint32_t outputs = kOutputFile | kOutputDebugger;
    std::FILE* file = nullptr;
};

LogState& State() {
    static LogState state;
    return state;
}

}  // namespace

bool LogOpen(WStringView path) {
    LogState& state = State();
    state.levelMask = 7;
    state.outputs = kOutputFile | kOutputDebugger;
    std::FILE* previous = state.file;
    state.file = std::fopen(ToPosixPath(path).c_str(), "ab+");
    if (previous != nullptr) std::fclose(previous);
    return state.file != nullptr;
}

WString LogFormatLine(uint32_t threadId, WStringView source, WStringView format,
                      std::initializer_list<FormatArg> args) {
    // Prefix and message share the buffer; one unit stays free for the line feed.
    WString line = Format(kLogLineCapacity - 1, u"[%s]:[%x] --- ", source, threadId);
    if (line.size() < kLogLineCapacity - 2)
        line += FormatV(kLogLineCapacity - 1 - line.size(), format, args);
    line.push_back(u'\n');
    return line;
}

void LogWriteV(uint32_t threadId, WStringView source, int level, WStringView format,
               std::initializer_list<FormatArg> args) {
    const LogState& state = State();
    if ((static_cast<uint32_t>(level) & state.levelMask) == 0) return;
    WString line = LogFormatLine(threadId, source, format, args);
    if (state.outputs & kOutputStdout) {
        std::string utf8 = Utf16ToUtf8(line);
        std::fwrite(utf8.data(), 1, utf8.size(), stdout);
    }
    if ((state.outputs & kOutputFile) && state.file != nullptr) {
        // Little-endian code units; one locked write of the whole line, then a flush.
        std::string bytes(line.size() * 2, '\0');
        for (std::size_t i = 0; i < line.size(); ++i) {
            bytes[2 * i] = static_cast<char>(line[i] & 0xFF);
            bytes[2 * i + 1] = static_cast<char>(line[i] >> 8);
        }
        std::fwrite(bytes.data(), 1, bytes.size(), state.file);
        std::fflush(state.file);
    }
    if (state.outputs & kOutputDebugger) OutputDebugString(line);
}

void LogWriteBanner() {
    static constexpr char16_t kHashes[] = u"##############################################################";
    WString time = FormatLocalTime(u"%Y/%m/%d %X %A ", 64, std::time(nullptr));
    Log(kHashes);
    Log(u"###########%s#############################", time);
    Log(kHashes);
}

void OpenRunLog(WStringView workDir) {
    WString logFolder = Format(260, u"%s\\log", workDir);
    CreateDirectoryTree(logFolder);  // an existing folder or a failure is ignored
    LogOpen(Format(260, u"%s\\halvexupdate.log", logFolder));
    LogWriteBanner();
}

}  // namespace halvex
