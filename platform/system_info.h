// What the program asks of the system: its version, the local time as text, and the
// Windows and system folders.
#pragma once

#include <cstddef>
#include <cstdint>
#include <ctime>

#include "platform/text.h"

namespace halvex {

// GetVersionExW on the extended version record (OSVERSIONINFOEXW).
// On Windows the record comes from RtlGetVersion: GetVersionExW itself reports 6.2 on
// every later system to a program that does not declare it in its manifest.
// On Linux the system reports itself as a workstation of major version 10, so the
// elevation verb is "runas" (which here starts the program as the current user).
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

// Local time through the C library's wide time formatting in its default ("C") locale
// (on Windows the C runtime's wcsftime, whose "C" locale gives "%X" as HH:MM:SS).
// wcsftime of `when` (local time) with `pattern` into a buffer of `capacity` units;
// empty when the result does not fit, as the C library does.
WString FormatLocalTime(WStringView pattern, std::size_t capacity, std::time_t when);

// The Windows folder (GetWindowsDirectoryW) and the system folder (GetSystemDirectoryW),
// as the system names them: on Windows they need not be on drive C. On Linux they are
// "C:\Windows" and "C:\Windows\system32" of the mapped drive C. Empty when the system
// cannot say (on Windows only).
WString WindowsFolder();
WString SystemFolder();

// The Windows folder and the system folder, which Windows always has. On Linux drive C:
// is a folder of our own, so start-up makes them as Wine makes its prefix; tasks that
// copy into the system folder need it. The Windows form makes nothing and checks it is there.
// Makes the system folder (and the Windows folder) when missing; true when it exists.
bool EnsureSystemFolders();

}  // namespace halvex
