#include "platform/system_info.h"

#include <windows.h>
#include <time.h>
#include <wchar.h>

#include <vector>

#include "platform/path.h"
#include "platform/win_text.h"

namespace halvex {

namespace {

using RtlGetVersionFunction = LONG(WINAPI*)(OSVERSIONINFOEXW*);

}  // namespace

bool GetVersionExW(OsVersionInfoEx& info) {
    info = OsVersionInfoEx{};
    OSVERSIONINFOEXW version{};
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

WString FormatLocalTime(WStringView pattern, std::size_t capacity, std::time_t when) {
    if (capacity == 0) return WString();
    std::tm local{};
    if (localtime_s(&local, &when) != 0) return WString();
    // The program never changes the C runtime's locale, so this is its "C" locale. Some
    // runtimes return a cut result for a buffer that is too small, so the text is made
    // in ample room and measured against the caller's.
    const std::wstring format = ToWide(pattern);
    std::vector<wchar_t> buffer(capacity + format.size() * 8 + 64);
    const std::size_t n = wcsftime(buffer.data(), buffer.size(), format.c_str(), &local);
    return n == 0 || n >= capacity ? WString() : FromWide(buffer.data(), n);
}

namespace {

// A folder the system answers into a buffer; the size asked first, as the folder may be
// longer than MAX_PATH.
template <typename Call>
WString FolderFromSystem(Call call) {
    const UINT size = call(nullptr, 0);
    if (size == 0) return WString();
    std::vector<wchar_t> buffer(size);
    const UINT length = call(buffer.data(), size);
    return length == 0 || length >= size ? WString() : FromWide(buffer.data(), length);
}

}  // namespace

WString WindowsFolder() {
    return FolderFromSystem([](wchar_t* buffer, UINT size) { return ::GetWindowsDirectoryW(buffer, size); });
}

WString SystemFolder() {
    return FolderFromSystem([](wchar_t* buffer, UINT size) { return ::GetSystemDirectoryW(buffer, size); });
}

// Windows has both folders; nothing is made. A 32-bit program's writes to the system
// folder land in the folder Windows redirects them to (SysWOW64 on 64-bit Windows).
bool EnsureSystemFolders() {
    const DWORD attributes = GetFileAttributesW(ToWide(SystemFolder()).c_str());
    return attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY);
}

}  // namespace halvex
