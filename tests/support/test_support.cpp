/*
 * Gives tests surroundings they can throw away, and helpers for files, waiting and encoding.
 * IsolatedSettings builds a folder tree below root_ and points the environment variables into it,
 * through ScopedEnv objects kept in env_. TempDir and ScopedCurrentFolder undo their work in
 * destructors that take error codes.
 */
#include "tests/support/test_support.h"

#include <fstream>
#include <memory>
#include <sstream>
#include <thread>

#include "platform/text.h"

namespace halvex::test {

TempDir::~TempDir() {
    std::error_code ec;
    // Folders made read-only by a test are opened again so they can be removed.
    for (auto it = std::filesystem::recursive_directory_iterator(path_, ec);
         !ec && it != std::filesystem::recursive_directory_iterator(); it.increment(ec))
        std::filesystem::permissions(it->path(), std::filesystem::perms::owner_all,
                                     std::filesystem::perm_options::add, ec);
    // Runs even if the walk above stopped at an error; ec keeps a failure from throwing out of the
    // destructor.
    std::filesystem::remove_all(path_, ec);
}

// The old folder is saved before the change. If `folder` cannot be entered the constructor throws,
// with the current folder as it was.
ScopedCurrentFolder::ScopedCurrentFolder(const std::filesystem::path& folder)
    : saved_(std::filesystem::current_path()) {
    std::filesystem::current_path(folder);
}

ScopedCurrentFolder::~ScopedCurrentFolder() {
    std::error_code ec;
    std::filesystem::current_path(saved_, ec);
}

IsolatedSettings::IsolatedSettings(MachineKeys keys) : registry_(keys) {
    auto set = [this](const char* name, const std::filesystem::path& p) {
        env_.push_back(std::make_unique<ScopedEnv>(name, p.string()));
    };
    const auto& r = root_.path();
    std::filesystem::create_directories(r / "drive_c");
    std::filesystem::create_directories(r / "home" / "Documents");
    std::filesystem::create_directories(r / "runtime");
    std::filesystem::create_directories(r / "trusted-keys");
    set("HOME", r / "home");
    set("XDG_DATA_HOME", r / "home" / ".local" / "share");
    set("XDG_CONFIG_HOME", r / "home" / ".config");
    set("XDG_RUNTIME_DIR", r / "runtime");
    set("XDG_DOCUMENTS_DIR", r / "home" / "Documents");
    set("HALVEX_DRIVE_C", r / "drive_c");
    set("HALVEX_MACHINE_REGISTRY", r / "machine.db");
    set("HALVEX_USER_REGISTRY", r / "user.db");
    set("HALVEX_TRUSTED_KEYS", r / "trusted-keys");
    env_.push_back(std::make_unique<ScopedEnv>("HALVEX_BOOT_ID", "test-boot-1"));
    env_.push_back(std::make_unique<ScopedEnv>("HALVEX_GUI", "headless"));
}

// The condition is tested before the clock, so one that already holds gives true even with a zero
// timeout. The answer false can come later than `timeout` by a sleep and the condition's own
// running time.
bool WaitUntil(const std::function<bool()>& condition, std::chrono::milliseconds timeout) {
    const auto deadline = std::chrono::steady_clock::now() + timeout;
    while (!condition()) {
        if (std::chrono::steady_clock::now() > deadline) return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    return true;
}

bool WaitForChildProcesses(std::chrono::milliseconds timeout) {
    return WaitUntil([] { return !ChildProcessRunning(); }, timeout);
}

// A file that cannot be opened gives an empty string, just as an empty file does.
std::string ReadFile(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream s;
    s << in.rdbuf();
    return s.str();
}

void WriteFile(const std::filesystem::path& path, const std::string& bytes) {
    // A bare file name has an empty parent path, which leaves no folder to make.
    if (path.has_parent_path()) std::filesystem::create_directories(path.parent_path());
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
}

// Writes the byte order mark, then two bytes for each UTF-16 unit: "A" (0x0041) becomes FE FF 00
// 41 in big-endian order and FF FE 41 00 in little-endian.
std::string Utf16WithMark(const std::string& utf8, bool bigEndian) {
    std::string bytes = bigEndian ? "\xFE\xFF" : "\xFF\xFE";
    for (char16_t unit : Utf8ToUtf16(utf8)) {
        const char high = static_cast<char>(unit >> 8);
        const char low = static_cast<char>(unit & 0xFF);
        bytes += bigEndian ? std::string{high, low} : std::string{low, high};
    }
    return bytes;
}

}  // namespace halvex::test
