// GetVersionExW on the extended version record (OSVERSIONINFOEXW).
// On Windows the record comes from RtlGetVersion: GetVersionExW itself reports 6.2 on
// every later system to a program that does not declare it in its manifest.
// On Linux the system reports itself as a workstation of major version 10, so the
// elevation verb is "runas" (which here starts the program as the current user).
#pragma once

#include <cstdint>

namespace halvex {

inline constexpr uint8_t kVerNtWorkstation = 1;       // VER_NT_WORKSTATION
inline constexpr uint8_t kVerNtDomainController = 2;  // VER_NT_DOMAIN_CONTROLLER
inline constexpr uint8_t kVerNtServer = 3;            // VER_NT_SERVER
inline constexpr uint32_t kVerPlatformWin32Nt = 2;    // VER_PLATFORM_WIN32_NT

struct OsVersionInfoEx {
    uint32_t majorVersion = 0;
    uint32_t minorVersion = 0;
    uint32_t buildNumber = 0;
    uint32_t platformId = 0;
    uint16_t servicePackMajor = 0;
    uint16_t servicePackMinor = 0;
    uint8_t productType = 0;
};

// Fills `info`; true on success.
bool GetVersionExW(OsVersionInfoEx& info);

}  // namespace halvex
