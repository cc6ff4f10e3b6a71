#include "platform/settings.h"

#include <pwd.h>
#include <unistd.h>

#include <cstdlib>

namespace halvex::settings {
namespace {

std::string HomeFolder() {
    if (auto home = Get("HOME")) return *home;
    if (const passwd* pw = getpwuid(getuid()); pw != nullptr && pw->pw_dir != nullptr) return pw->pw_dir;
    return "/tmp";
}

bool IsRoot() { return geteuid() == 0; }

}  // namespace

std::optional<std::string> Get(const char* name) {
    const char* value = std::getenv(name);
    if (value == nullptr || *value == '\0') return std::nullopt;
    return std::string(value);
}

std::string DataHome() {
    if (auto v = Get("XDG_DATA_HOME")) return *v;
    return HomeFolder() + "/.local/share";
}

std::string DriveCFolder() {
    if (auto v = Get("HALVEX_DRIVE_C")) return *v;
    return IsRoot() ? std::string("/var/lib/halvex/drive_c") : DataHome() + "/halvex/drive_c";
}

std::string MachineRegistryPath() {
    if (auto v = Get("HALVEX_MACHINE_REGISTRY")) return *v;
    return "/var/lib/halvex/machine.db";
}

std::string UserRegistryPath() {
    if (auto v = Get("HALVEX_USER_REGISTRY")) return *v;
    return DataHome() + "/halvex/user.db";
}

std::string TrustedKeysFolder() {
    if (auto v = Get("HALVEX_TRUSTED_KEYS")) return *v;
    return "/etc/halvex/trusted-keys";
}

std::optional<std::string> CaFile() { return Get("HALVEX_CA_FILE"); }

std::string RuntimeFolder() {
    if (auto v = Get("XDG_RUNTIME_DIR")) return *v;
    return "/tmp";
}

}  // namespace halvex::settings
