/*
 * Reports a fixed workstation record, version 10.0 build 19045, without asking the system, and
 * always succeeds.
 */
#include "platform/os_version.h"

namespace halvex {

bool GetVersionExW(OsVersionInfoEx& info) {
    info = OsVersionInfoEx{};
    info.majorVersion = 10;
    info.minorVersion = 0;
    info.buildNumber = 19045;
    info.platformId = kVerPlatformWin32Nt;
    info.productType = kVerNtWorkstation;
    return true;
}

}  // namespace halvex
