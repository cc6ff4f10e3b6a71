#include "platform/process_snapshot.h"

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <optional>
#include <string>
#include <string_view>

namespace halvex {
namespace {

constexpr std::size_t kExeFileUnits = 259;  // MAX_PATH less the terminator
constexpr std::string_view kDeletedSuffix = " (deleted)";

std::optional<uint32_t> ProcessIdOf(const std::string& name) {
    if (name.empty() || name.size() > 10) return std::nullopt;
    uint64_t id = 0;
    for (char c : name) {
        if (c < '0' || c > '9') return std::nullopt;
        id = id * 10 + static_cast<uint64_t>(c - '0');
    }
    if (id == 0 || id > UINT32_MAX) return std::nullopt;
    return static_cast<uint32_t>(id);
}

// The file name of the executable: from the exe link, else from comm.
std::optional<std::string> ExecutableName(const std::filesystem::path& processFolder) {
    std::error_code ec;
    std::filesystem::path exe = std::filesystem::read_symlink(processFolder / "exe", ec);
    if (!ec && !exe.empty()) {
        std::string name = exe.filename().string();
        if (name.ends_with(kDeletedSuffix)) name.resize(name.size() - kDeletedSuffix.size());
        if (!name.empty()) return name;
    }
    std::ifstream comm(processFolder / "comm");
    std::string name;
    if (comm && std::getline(comm, name) && !name.empty()) return name;
    return std::nullopt;
}

}  // namespace

std::vector<ProcessEntry> SnapshotProcesses() {
    std::vector<ProcessEntry> processes;
    std::error_code ec;
    for (std::filesystem::directory_iterator it("/proc", ec), end; !ec && it != end; it.increment(ec)) {
        std::optional<uint32_t> id = ProcessIdOf(it->path().filename().string());
        if (!id) continue;
        std::optional<std::string> name = ExecutableName(it->path());
        if (!name) continue;  // ended meanwhile
        processes.push_back({*id, WString(CutUnits(Utf8ToUtf16(*name), kExeFileUnits))});
    }
    std::sort(processes.begin(), processes.end(),
              [](const ProcessEntry& a, const ProcessEntry& b) { return a.processId < b.processId; });
    return processes;
}

}  // namespace halvex
