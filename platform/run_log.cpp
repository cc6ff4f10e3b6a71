#include "platform/run_log.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <ctime>
#include <mutex>

#include "platform/process_info.h"
#include "platform/directory.h"
#include "platform/file_beneath.h"
#include "platform/file_open.h"
#include "platform/system_info.h"
#include "platform/path.h"

namespace halvex {
namespace {

constexpr uint32_t kOutputStdout = 1;
constexpr uint32_t kOutputDebugger = 2;
constexpr uint32_t kOutputFile = 8;

constexpr std::size_t kMaxPathUnits = 259;  // a Windows path without its terminator

struct LogState {
    uint32_t levelMask = 7;
    uint32_t outputs = kOutputFile | kOutputDebugger;
    int file = -1;
    std::FILE* copy = nullptr;  // LogCopyOpen's file
    // Serialises the lines of both threads, as a stream's lock would: the file's length
    // before a line is known, so a line that does not fit can be taken back whole.
    std::mutex writing;
};

LogState& State() {
    static LogState state;
    return state;
}

// Writes all of `bytes` at the end of the file, or nothing: a short write (a full disk,
// the file-size limit) cuts the file back to its length before the line.
void AppendWholeLine(int file, const std::string& bytes) {
    const off_t before = lseek(file, 0, SEEK_END);
    if (before < 0) return;
    std::size_t done = 0;
    while (done < bytes.size()) {
        const ssize_t n = write(file, bytes.data() + done, bytes.size() - done);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) break;
        done += static_cast<std::size_t>(n);
    }
    if (done != bytes.size() && done != 0) {
        while (ftruncate(file, before) != 0 && errno == EINTR) {
        }
    }
}

// LogOpen with the folders from `root` down to the file reached without following a link.
bool OpenLogBelow(WStringView root, WStringView path) {
    LogState& state = State();
    state.levelMask = 7;
    state.outputs = kOutputFile | kOutputDebugger;
    const int previous = state.file;
    state.file = -1;
    // A path that does not fit is not opened at all rather than cut to another file.
    if (!path.empty() && path.size() <= kMaxPathUnits)
        state.file = OpenFileBeneath(root, path, O_WRONLY | O_APPEND | O_CREAT, 0666);
    if (previous >= 0) close(previous);
    return state.file >= 0;
}

}  // namespace

bool LogOpen(WStringView path) {
    if (path.empty()) return OpenLogBelow(WStringView(), WStringView());
    // A link planted at the log's own place is not followed.
    const std::size_t separator = path.find_last_of(u"\\/");
    if (separator == WStringView::npos) return OpenLogBelow(u".", u".\\" + WString(path));
    const WStringView folder = path.substr(0, separator);
    return OpenLogBelow(folder.empty() ? WStringView(u"/") : folder, path);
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
    if ((state.outputs & kOutputFile) && state.file >= 0) {
        // Little-endian code units; one locked, unbuffered write of the whole line.
        std::string bytes(line.size() * 2, '\0');
        for (std::size_t i = 0; i < line.size(); ++i) {
            bytes[2 * i] = static_cast<char>(line[i] & 0xFF);
            bytes[2 * i + 1] = static_cast<char>(line[i] >> 8);
        }
        std::lock_guard<std::mutex> lock(State().writing);
        AppendWholeLine(state.file, bytes);
    }
    {
        std::lock_guard<std::mutex> lock(State().writing);
        if (state.copy != nullptr) {
            const std::string utf8 = Utf16ToUtf8(line);
            std::fwrite(utf8.data(), 1, utf8.size(), state.copy);
            std::fflush(state.copy);
        }
    }
    if (state.outputs & kOutputDebugger) OutputDebugString(line);
}

bool LogCopyOpen(WStringView path) {
    LogCopyClose();
    std::FILE* copy = OpenFile(path, "wb");
    std::lock_guard<std::mutex> lock(State().writing);
    State().copy = copy;
    return copy != nullptr;
}

void LogCopyClose() {
    LogState& state = State();
    std::lock_guard<std::mutex> lock(state.writing);
    if (state.copy != nullptr) std::fclose(state.copy);
    state.copy = nullptr;
}

void LogWriteBanner() {
    static constexpr char16_t kHashes[] = u"##############################################################";
    WString time = FormatLocalTime(u"%Y/%m/%d %X %A ", 64, std::time(nullptr));
    Log(kHashes);
    Log(u"###########%s#############################", time);
    Log(kHashes);
}

void OpenRunLog(WStringView workDir) {
    // Only an absolute working folder has a log: an empty or relative one would put it
    // at the file-system root or wherever the process happens to run.
    const WString logFolder = WString(workDir) + u"\\log";
    const WString logFile = logFolder + u"\\halvexupdate.log";
    if (IsAbsolutePath(workDir) && logFile.size() <= kMaxPathUnits) {
        CreateDirectoryTree(logFolder);  // an existing folder or a failure is ignored
        OpenLogBelow(workDir, logFile);  // "log" itself a planted link: no log
    } else {
        OpenLogBelow(WStringView(), WStringView());  // no file: the debugger output only
    }
    LogWriteBanner();
}

}  // namespace halvex
