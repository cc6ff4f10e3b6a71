#include "platform/dll_search.h"

#include <windows.h>

#include <string>

#include "platform/system_dll_win.h"

namespace halvex {
namespace {

using SetDefaultDllDirectoriesFunction = BOOL(WINAPI*)(DWORD);

// Present where LoadLibraryExW knows the LOAD_LIBRARY_SEARCH_* flags (kernel32 is a
// KnownDLL, mapped into every process).
SetDefaultDllDirectoriesFunction SetDefaultDllDirectoriesCall() {
    const HMODULE kernel = GetModuleHandleW(L"kernel32.dll");
    if (kernel == nullptr) return nullptr;
    return reinterpret_cast<SetDefaultDllDirectoriesFunction>(
        reinterpret_cast<void*>(GetProcAddress(kernel, "SetDefaultDllDirectories")));
}

// The system DLL `name` from the system folder and nowhere else, the DLLs it needs in turn
// looked for from there too. By name where the system can be told to search only its
// folder, so that the manifest's choice of the common controls' version 6 still applies;
// else by its full path.
HMODULE LoadSystemLibrary(const wchar_t* name) {
    if (SetDefaultDllDirectoriesCall() != nullptr) return LoadLibraryExW(name, nullptr, LOAD_LIBRARY_SEARCH_SYSTEM32);
    wchar_t folder[MAX_PATH];
    const UINT length = GetSystemDirectoryW(folder, MAX_PATH);
    if (length == 0 || length >= MAX_PATH) return nullptr;
    const std::wstring path = std::wstring(folder, length) + L"\\" + name;
    return LoadLibraryExW(path.c_str(), nullptr, LOAD_WITH_ALTERED_SEARCH_PATH);
}

// The system DLLs the program binds late (system_dll_win.h), as the build names them in
// HALVEX_LATE_BOUND_DLLS.
constexpr const wchar_t* kLateBoundDlls[] = {L"wininet.dll", L"wintrust.dll", L"bcrypt.dll", L"crypt32.dll",
                                              L"comctl32.dll"};

}  // namespace

void RestrictDllSearch() {
    const SetDefaultDllDirectoriesFunction setDefault = SetDefaultDllDirectoriesCall();
    if (setDefault == nullptr || !setDefault(LOAD_LIBRARY_SEARCH_SYSTEM32)) SetDllDirectoryW(L"");
    // A module loaded under a name serves every later load of that name. System DLLs the
    // program uses (MSXML, the shell) load some of these by name with a search of their
    // own, which may begin in the program's folder: loaded here first, from the system
    // folder, they are the ones every later load finds.
    for (const wchar_t* dll : kLateBoundDlls) LoadSystemLibrary(dll);
}

FARPROC SystemDllFunction(const wchar_t* dll, const char* name) {
    // Loaded once and kept for the process's life, as an import would be.
    const HMODULE module = LoadSystemLibrary(dll);
    return module == nullptr ? nullptr : GetProcAddress(module, name);
}

}  // namespace halvex
