// CreateToolhelp32Snapshot (TH32CS_SNAPPROCESS) with Process32FirstW / Process32NextW:
// the running processes and their executable file names.
// On Windows that call itself. On Linux from /proc: the file name of /proc/PID/exe, or
// /proc/PID/comm when that link cannot be read (a process of another user, or one that
// has ended but was not reaped).
#pragma once

#include <cstdint>
#include <vector>

#include "platform/text.h"

namespace halvex {

// PROCESSENTRY32W: the process id and the executable's file name without its folder,
// at most 259 units.
struct ProcessEntry {
    uint32_t processId = 0;
    WString exeFile;
};

// Every process that can be seen, in the order of their ids; empty when no snapshot can
// be taken (/proc cannot be read).
std::vector<ProcessEntry> SnapshotProcesses();

}  // namespace halvex
