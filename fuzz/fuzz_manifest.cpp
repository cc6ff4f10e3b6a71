// The manifest parse on arbitrary "Update.ini" bytes, online and offline.
#include <cstddef>
#include <cstdint>
#include <filesystem>

#include "engine/update_engine.h"
#include "fuzz/fuzz_support.h"
#include "platform/path.h"

namespace {

// Installed copies for the CRC comparison: one in the installation folder, one in a
// subfolder and one in the system folder.
void InstallFiles() {
    const std::string driveC = halvex::fuzz::TempFolder() + "/drive_c";
    const std::uint8_t content[] = "installed copy\n";
    for (const char* relative : {"/halvex/office/a.dll", "/halvex/office/bin/sample.dll",
                                 "/Windows/system32/dogdrv.dll"}) {
        const std::string path = driveC + relative;
        std::filesystem::create_directories(std::filesystem::path(path).parent_path());
        halvex::fuzz::WriteFile(path, content, sizeof content - 1);
    }
}

// Parses `data` as the manifest of one engine; the task lists must match their counts
// and every task must name its file inside the installation folder.
void Parse(const std::uint8_t* data, std::size_t size, bool offline) {
    const std::string manifest = halvex::fuzz::TempFolder() + "/Update.ini";
    halvex::fuzz::WriteFile(manifest, data, size);

    halvex::CUpdateEngine engine;
    engine.offline = offline ? 1 : 0;
    engine.downloadRoot = offline ? u"C:\\packages\\office" : u"http://127.0.0.1:8080/plugins/office";
    engine.appDir = u"C:\\halvex\\office";
    engine.manifestPath = halvex::FromPosixPath(manifest);
    engine.manifestReady = 1;
    if (!engine.ParseManifest()) __builtin_trap();

    int all = 0;
    for (const halvex::UpdateFileInfo* info = engine.allList.head; info != nullptr; info = info->next) {
        if (info->targetPath.compare(0, engine.appDir.size(), engine.appDir) != 0) __builtin_trap();
        ++all;
    }
    int download = 0;
    for (const halvex::UpdateFileInfo* info = engine.downloadList.head; info != nullptr; info = info->next)
        ++download;
    if (all != engine.allList.count || download != engine.downloadList.count || download > all) __builtin_trap();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    static const bool installed = (InstallFiles(), true);
    (void)installed;
    Parse(data, size, false);
    Parse(data, size, true);
    return 0;
}
