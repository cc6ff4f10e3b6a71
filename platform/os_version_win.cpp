/*
 * Looks up RtlGetVersion by name in the ntdll.dll already loaded and copies its answer into the
 * program's own record. When the function is missing or fails, the caller gets false and a zeroed
 * record.
 */
#include "platform/os_version.h"

#include <windows.h>

namespace halvex {
namespace {

using RtlGetVersionFunction = LONG(WINAPI*)(OSVERSIONINFOEXW*);

}  // namespace

bool GetVersionExW(OsVersionInfoEx& info) {
    info = OsVersionInfoEx{};
    OSVERSIONINFOEXW version{};
    // The size tells the function that the longer record, with service pack and product type, is
    // wanted.
    version.dwOSVersionInfoSize = sizeof version;
    const HMODULE ntdll = ::GetModuleHandleW(L"ntdll.dll");
    const auto rtlGetVersion =
        ntdll != nullptr ? reinterpret_cast<RtlGetVersionFunction>(
                               reinterpret_cast<void*>(::GetProcAddress(ntdll, "RtlGetVersion")))
                         : nullptr;
    if (rtlGetVersion == nullptr || rtlGetVersion(&version) != 0) return false;
    info.majorVersion = version.dwMajorVersion;
    info.minorVersion = version.dwMinorVersion;
    info.buildNumber = version.dwBuildNumber;
    info.platformId = version.dwPlatformId;
    info.servicePackMajor = version.wServicePackMajor;
    info.servicePackMinor = version.wServicePackMinor;
    info.productType = version.wProductType;
    return true;
}

}  // namespace halvex
