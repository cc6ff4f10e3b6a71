/*
 * An empty gFolder marks the first TempFolder call, which makes the folder and fills the
 * environment from it. Later calls return the same string. Targets that use it call it first, so
 * the code under test finds its settings in place.
 */
#include "fuzz/fuzz_support.h"

#include <cstdio>
#include <cstdlib>
#include <filesystem>

namespace halvex::fuzz {
namespace {

std::string gFolder;

void RemoveFolder() {
    std::error_code ec;
    std::filesystem::remove_all(gFolder, ec);
}

std::string Made(const std::string& name) {
    const std::string path = gFolder + "/" + name;
    std::filesystem::create_directories(path);
    return path;
}

}  // namespace

const std::string& TempFolder() {
    if (!gFolder.empty()) return gFolder;
    std::string pattern = (std::filesystem::temp_directory_path() / "halvex-fuzz-XXXXXX").string();
    // mkdtemp replaces the six X characters in place, so the pattern needs writable storage.
    if (mkdtemp(pattern.data()) == nullptr) std::abort();
    gFolder = pattern;
    // gFolder was constructed before this registration, so exit runs RemoveFolder before
    // destroying the string.
    std::atexit(RemoveFolder);
    // Nothing the code under test reads or writes lies outside this folder.
    setenv("HOME", Made("home").c_str(), 1);
    setenv("XDG_DATA_HOME", Made("data").c_str(), 1);
    setenv("XDG_RUNTIME_DIR", Made("runtime").c_str(), 1);
    setenv("XDG_CONFIG_HOME", Made("config").c_str(), 1);
    setenv("HALVEX_DRIVE_C", Made("drive_c").c_str(), 1);
    setenv("HALVEX_MACHINE_REGISTRY", (gFolder + "/machine.db").c_str(), 1);
    setenv("HALVEX_USER_REGISTRY", (gFolder + "/user.db").c_str(), 1);
    setenv("HALVEX_BOOT_ID", "fuzz-boot", 1);
    setenv("HALVEX_TRUSTED_KEYS", Made("trusted-keys").c_str(), 1);
    setenv("HALVEX_REGSVR32", "/bin/false", 1);
    unsetenv("HALVEX_CA_FILE");
    unsetenv("HALVEX_DEBUG_OUTPUT");
    return gFolder;
}

void WriteFile(const std::string& path, const std::uint8_t* data, std::size_t size) {
    std::FILE* file = std::fopen(path.c_str(), "wb");
    if (file == nullptr) std::abort();
    // A size of 0 skips fwrite, so data may be null and the file ends up empty.
    if (size > 0 && std::fwrite(data, 1, size, file) != size) std::abort();
    if (std::fclose(file) != 0) std::abort();
}

}  // namespace halvex::fuzz
