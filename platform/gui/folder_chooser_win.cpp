// The system folder chooser on Windows: the shell's folder browser (SHBrowseForFolderW).
// It runs its own modal loop, so it runs on a thread of its own while the UI thread
// keeps running the layer's loop; its owner is the system window of the layer's owner.
#include "platform/gui/folder_chooser.h"
#include "platform/gui/backend.h"
#include "platform/gui/message_loop.h"
#include "platform/win_text.h"

#include <windows.h>
#include <objbase.h>
#include <shlobj.h>
// The layer's own PostMessage, not the system's.
#undef PostMessage

#include <atomic>
#include <cwchar>
#include <filesystem>
#include <thread>

namespace halvex {

namespace {

// Opens the browser at the start folder once it is up.
int CALLBACK OnBrowse(::HWND window, UINT message, ::LPARAM, ::LPARAM start) {
    if (message == BFFM_INITIALIZED && start) ::SendMessageW(window, BFFM_SETSELECTIONW, TRUE, start);
    return 0;
}

}  // namespace

std::optional<WString> SystemFolderChooser(HWND owner, WStringView prompt, const std::string& startFolder, bool* ran) {
    *ran = true;
    const std::wstring title = ToWide(prompt);
    // The start folder as std::filesystem reads a narrow path here (the ANSI code page).
    const std::wstring start = std::filesystem::path(startFolder).wstring();
    auto* ownerWindow = static_cast<::HWND>(NativeWindowOf(owner));
    std::optional<WString> chosen;
    std::atomic<bool> done{false};
    std::thread browser([&] {
        const bool com = SUCCEEDED(::CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED));
        BROWSEINFOW info{};
        info.hwndOwner = ownerWindow;
        info.lpszTitle = title.c_str();
        info.ulFlags = BIF_RETURNONLYFSDIRS;
        info.lpfn = &OnBrowse;
        info.lParam = start.empty() ? 0 : reinterpret_cast<::LPARAM>(start.c_str());
        if (PIDLIST_ABSOLUTE list = ::SHBrowseForFolderW(&info)) {
            wchar_t path[MAX_PATH] = {};
            if (::SHGetPathFromIDListW(list, path)) chosen = FromWide(path, std::wcslen(path));
            ::CoTaskMemFree(list);
        }
        if (com) ::CoUninitialize();
        done = true;
        PostMessage(nullptr, WM_NULL);
    });
    RunMessageLoop([&] { return done.load(); });
    browser.join();
    return chosen;
}

}  // namespace halvex
