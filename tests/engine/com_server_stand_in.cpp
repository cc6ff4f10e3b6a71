// A COM server for the install tests of the Windows form: it serves nothing, and each
// entry point the registration program calls appends one line, the entry point's name
// and the DLL's own path separated by a tab, in UTF-8 to the file the environment names
// in REGSVR32_RECORD.
#include <windows.h>

#include <cstdio>
#include <string>

namespace {

HMODULE g_module = nullptr;

std::string Utf8(const wchar_t* text, int length) {
    const int size = WideCharToMultiByte(CP_UTF8, 0, text, length, nullptr, 0, nullptr, nullptr);
    std::string out(static_cast<std::size_t>(size > 0 ? size : 0), '\0');
    if (size > 0) WideCharToMultiByte(CP_UTF8, 0, text, length, out.data(), size, nullptr, nullptr);
    return out;
}

HRESULT Record(const char* entryPoint) {
    const wchar_t* record = _wgetenv(L"REGSVR32_RECORD");
    if (record == nullptr || *record == L'\0') return E_FAIL;
    wchar_t module[MAX_PATH];
    const DWORD length = GetModuleFileNameW(g_module, module, MAX_PATH);
    const std::string line = std::string(entryPoint) + "\t" + Utf8(module, static_cast<int>(length)) + "\n";
    std::FILE* file = _wfopen(record, L"ab");
    if (file == nullptr) return E_FAIL;
    const bool written = std::fwrite(line.data(), 1, line.size(), file) == line.size();
    return std::fclose(file) == 0 && written ? S_OK : E_FAIL;
}

}  // namespace

extern "C" {

BOOL WINAPI DllMain(HINSTANCE instance, DWORD reason, LPVOID) {
    if (reason == DLL_PROCESS_ATTACH) g_module = instance;
    return TRUE;
}

__declspec(dllexport) HRESULT WINAPI DllRegisterServer() { return Record("DllRegisterServer"); }
__declspec(dllexport) HRESULT WINAPI DllUnregisterServer() { return Record("DllUnregisterServer"); }
__declspec(dllexport) HRESULT WINAPI DllInstall(BOOL install, LPCWSTR) {
    return Record(install ? "DllInstall install" : "DllInstall uninstall");
}

}
