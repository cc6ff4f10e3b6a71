// The manifest parse on arbitrary "Update.ini" bytes, online and offline; and, offline,
// the install of what was parsed in a tree of its own.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <string>
#include <vector>

#include "engine/dv_zip.h"
#include "engine/update_engine.h"
#include "fuzz/fuzz_support.h"
#include "platform/path.h"
#include "platform/system_info.h"

namespace {

namespace fs = std::filesystem;

constexpr char16_t kAppDir[] = u"C:\\halvex\\office";
constexpr char16_t kOfflineRoot[] = u"C:\\packages\\office";
constexpr char16_t kWorkFolder[] = u"C:\\work";
// More tasks than this are only parsed: each unpack pauses 10 ms.
constexpr int kMaxInstalledTasks = 8;

std::string DriveC() { return halvex::fuzz::TempFolder() + "/drive_c"; }

void Write(const std::string& path, const std::string& content) {
    fs::create_directories(fs::path(path).parent_path());
    halvex::fuzz::WriteFile(path, reinterpret_cast<const std::uint8_t*>(content.data()), content.size());
}

// Installed copies for the CRC comparison (one in the installation folder, one in a
// subfolder, one in the system folder) and files an install must never touch: one
// below the system folder and one beside the installation folder.
void InstallFiles() {
    for (const char* relative :
         {"/halvex/office/a.dll", "/halvex/office/bin/sample.dll", "/Windows/system32/dogdrv.dll"})
        Write(DriveC() + relative, "installed copy\n");
    Write(DriveC() + "/Windows/system32/drivers/etc/hosts", "127.0.0.1 localhost\n");
    Write(DriveC() + "/halvex/other.txt", "another plug-in\n");
}

// The offline package: archives of "package copy\n" (CRC 5e5ce6d7) for a file of the
// installation folder, one in a subfolder and one for the system folder.
void PackageFiles() {
    const std::string staging = halvex::fuzz::TempFolder() + "/staging";
    for (const char* relative : {"new.dll", "bin/new.dll", "drv.dll"}) {
        const std::string source = staging + "/" + relative;
        Write(source, "package copy\n");
        const std::string archive = DriveC() + "/packages/office/" + relative + ".acm";
        fs::create_directories(fs::path(archive).parent_path());
        halvex::CDVZipImp zip;
        if (!zip.Zip(halvex::FromPosixPath(archive), halvex::FromPosixPath(source))) __builtin_trap();
    }
    fs::remove_all(staging);
}

// The parts of a Windows path as Windows resolves it: either separator, "." and empty
// parts dropped, ".." taking the part before it, trailing blanks and dots ignored.
std::vector<std::u16string> Components(std::u16string_view path) {
    std::vector<std::u16string> parts;
    while (!path.empty()) {
        const std::size_t end = path.find_first_of(u"\\/");
        std::u16string part(path.substr(0, end));
        path = end == std::u16string_view::npos ? std::u16string_view() : path.substr(end + 1);
        const bool dotsOnly = !part.empty() && part.find_first_not_of(u". ") == std::u16string::npos;
        if (dotsOnly && std::count(part.begin(), part.end(), u'.') >= 2) {
            if (!parts.empty()) parts.pop_back();
            continue;
        }
        while (!part.empty() && (part.back() == u' ' || part.back() == u'.')) part.pop_back();
        if (!part.empty()) parts.push_back(part);
    }
    return parts;
}

// Whether `path` names something strictly below `folder`.
bool IsBelow(std::u16string_view path, std::u16string_view folder) {
    const auto inner = Components(path);
    const auto outer = Components(folder);
    return inner.size() > outer.size() && std::equal(outer.begin(), outer.end(), inner.begin());
}

// Every file of drive C with its content, except where an install may write: below the
// installation folder, directly in the system folder, below the working folder.
std::map<std::string, std::string> Untouchable() {
    const fs::path app = halvex::ToPosixPath(kAppDir);
    const fs::path system = halvex::ToPosixPath(halvex::SystemFolder());
    const fs::path work = halvex::ToPosixPath(kWorkFolder);
    std::map<std::string, std::string> files;
    for (auto it = fs::recursive_directory_iterator(DriveC()); it != fs::recursive_directory_iterator(); ++it) {
        const fs::path& path = it->path();
        if (path == app || path == work) {
            it.disable_recursion_pending();
            continue;
        }
        if (it->is_directory() || path.parent_path() == system) continue;
        std::ifstream in(path, std::ios::binary);
        files[path.string()] = std::string(std::istreambuf_iterator<char>(in), {});
    }
    return files;
}

// Parses `data` as the manifest of one engine; a failed parse must leave no task, the
// task lists must match their counts and every task must name its file inside the
// installation folder, or a plain name in the system folder. Offline, the tasks are then installed: nothing outside the places
// an install may write changes, and the temporary folder goes with the engine.
void Parse(const std::uint8_t* data, std::size_t size, bool offline) {
    const auto before = offline ? Untouchable() : std::map<std::string, std::string>();
    fs::path tempDir;
    {
        halvex::CUpdateEngine engine;
        engine.Setup(offline, offline ? kOfflineRoot : u"http://127.0.0.1:8080/plugins/office", kAppDir, kWorkFolder,
                     u"");
        tempDir = halvex::ToPosixPath(engine.tempDir);
        engine.manifestPath = engine.tempDir + u"\\Update.ini";
        halvex::fuzz::WriteFile(halvex::ToPosixPath(engine.manifestPath), data, size);
        engine.manifestReady = 1;
        // A manifest that cannot be read whole leaves no task at all, and nothing to run.
        if (!engine.ParseManifest() &&
            (engine.allList.count != 0 || engine.downloadList.count != 0 || engine.manifestReady != 0))
            __builtin_trap();

        int all = 0;
        for (const halvex::UpdateFileInfo* info = engine.allList.head; info != nullptr; info = info->next) {
            if (!IsBelow(info->targetPath, engine.appDir)) __builtin_trap();
            if (info->system32Flag && Components(info->fileName).size() != 1) __builtin_trap();
            ++all;
        }
        int download = 0;
        for (const halvex::UpdateFileInfo* info = engine.downloadList.head; info != nullptr; info = info->next)
            ++download;
        if (all != engine.allList.count || download != engine.downloadList.count || download > all) __builtin_trap();

        if (offline && download <= kMaxInstalledTasks) engine.Execute(nullptr);
    }
    if (fs::exists(tempDir)) __builtin_trap();
    if (!offline) return;
    if (Untouchable() != before) __builtin_trap();
    // The next input starts from the same installed state.
    fs::remove_all(halvex::ToPosixPath(kAppDir));
    fs::remove_all(halvex::ToPosixPath(halvex::SystemFolder()));
    InstallFiles();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    static const bool installed = (InstallFiles(), PackageFiles(), true);
    (void)installed;
    Parse(data, size, false);
    Parse(data, size, true);
    return 0;
}
