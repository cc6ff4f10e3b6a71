#include "tests/support/test_support.h"

#include <windows.h>

#include <cstdlib>
#include <random>
#include <stdexcept>

namespace halvex::test {

TempDir::TempDir() {
    const std::filesystem::path base = std::filesystem::temp_directory_path();
    std::random_device random;
    for (int attempt = 0; attempt < 100; ++attempt) {
        const std::filesystem::path candidate = base / ("halvex-test-" + std::to_string(random()));
        std::error_code ec;
        if (std::filesystem::create_directory(candidate, ec)) {
            path_ = candidate;
            return;
        }
    }
    throw std::runtime_error("cannot make a temporary folder");
}

// _putenv_s changes both the C runtime's copy, which getenv reads, and the process's.
ScopedEnv::ScopedEnv(const char* name, const std::string& value) : name_(name) {
    if (const char* old = std::getenv(name)) {
        had_ = true;
        old_ = old;
    }
    _putenv_s(name, value.c_str());
}

ScopedEnv::~ScopedEnv() { _putenv_s(name_.c_str(), had_ ? old_.c_str() : ""); }

ScopedTmpfs::ScopedTmpfs(const std::filesystem::path& folder, std::uint64_t) : folder_(folder) {
    reason_ = "a small disk of its own needs a mount, which the Windows form cannot make";
}

ScopedTmpfs::~ScopedTmpfs() = default;

std::uint64_t ScopedTmpfs::used() const { return 0; }

bool RunningUnderWine() {
    const HMODULE ntdll = GetModuleHandleW(L"ntdll.dll");
    return ntdll != nullptr && GetProcAddress(ntdll, "wine_get_version") != nullptr;
}

}  // namespace halvex::test
