#include "platform/process_snapshot.h"

#include <windows.h>
#include <tlhelp32.h>

#include <algorithm>

#include "platform/win_text.h"

namespace halvex {

std::vector<ProcessEntry> SnapshotProcesses() {
    std::vector<ProcessEntry> processes;
    const HANDLE snapshot = ::CreateToolhelp32Snapshot(TH32CS_SNAPPROCESS, 0);
    if (snapshot == INVALID_HANDLE_VALUE) return processes;
    PROCESSENTRY32W entry{};
    entry.dwSize = sizeof entry;
    for (BOOL more = ::Process32FirstW(snapshot, &entry); more; more = ::Process32NextW(snapshot, &entry)) {
        // szExeFile is the file name alone, at most MAX_PATH - 1 units and terminated.
        const std::size_t length = std::find(std::begin(entry.szExeFile), std::end(entry.szExeFile), L'\0') -
                                   std::begin(entry.szExeFile);
        processes.push_back({entry.th32ProcessID, FromWide(entry.szExeFile, length)});
    }
    ::CloseHandle(snapshot);
    std::sort(processes.begin(), processes.end(),
              [](const ProcessEntry& a, const ProcessEntry& b) { return a.processId < b.processId; });
    return processes;
}

}  // namespace halvex
