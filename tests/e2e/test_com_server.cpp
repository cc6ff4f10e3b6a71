// A COM server for the Windows end-to-end run: registering it records where it was
// registered from, in a key the test reads back, so the run is seen to have called the
// system's regsvr32 on the installed file.
#include <windows.h>

namespace {

HINSTANCE self = nullptr;
const wchar_t kKey[] = L"Software\\HalvexE2E\\ComServer";

}  // namespace

extern "C" BOOL WINAPI DllMain(HINSTANCE instance, DWORD reason, LPVOID) {
    if (reason == DLL_PROCESS_ATTACH) self = instance;
    return TRUE;
}

extern "C" __declspec(dllexport) HRESULT WINAPI DllRegisterServer() {
    wchar_t path[MAX_PATH];
    DWORD length = GetModuleFileNameW(self, path, MAX_PATH);
    if (length == 0 || length == MAX_PATH) return E_FAIL;
    HKEY key = nullptr;
    if (RegCreateKeyExW(HKEY_CURRENT_USER, kKey, 0, nullptr, 0, KEY_SET_VALUE, nullptr, &key, nullptr) != ERROR_SUCCESS)
        return E_FAIL;
    LSTATUS status = RegSetValueExW(key, L"Registered", 0, REG_SZ, reinterpret_cast<const BYTE*>(path),
                                    (length + 1) * sizeof(wchar_t));
    RegCloseKey(key);
    return status == ERROR_SUCCESS ? S_OK : E_FAIL;
}

extern "C" __declspec(dllexport) HRESULT WINAPI DllUnregisterServer() {
    RegDeleteKeyW(HKEY_CURRENT_USER, kKey);
    return S_OK;
}
