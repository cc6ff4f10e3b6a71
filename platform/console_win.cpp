/*
 * Sends text to a given standard handle or to the parent's console, and turns console control
 * events into a stop flag. Both jobs may attach to the parent's console, so each allows for the
 * other having done it.
 */
#include "platform/console.h"

#include <windows.h>

#include "platform/win_text.h"

namespace halvex {
namespace {

std::atomic<bool>* g_stop = nullptr;

// Windows calls this on a thread of its own, hence the atomic flag. FALSE passes other events on
// to the next handler.
BOOL WINAPI OnConsoleControl(DWORD event) {
    if (event != CTRL_C_EVENT && event != CTRL_BREAK_EVENT && event != CTRL_CLOSE_EVENT) return FALSE;
    if (g_stop != nullptr) g_stop->store(true);
    return TRUE;
}

// The handle of `stream`: the one the process was given, else the starting process's
// console, attached once.
HANDLE StreamHandle(ConsoleStream stream) {
    const DWORD which = stream == ConsoleStream::Output ? STD_OUTPUT_HANDLE : STD_ERROR_HANDLE;
    HANDLE handle = GetStdHandle(which);
    if (handle != nullptr && handle != INVALID_HANDLE_VALUE) return handle;
    // Attaching fails when the process already has a console, for example after WatchStopRequests;
    // the window test covers that case.
    static const bool attached = AttachConsole(ATTACH_PARENT_PROCESS) != FALSE || GetConsoleWindow() != nullptr;
    if (!attached) return nullptr;
    handle = CreateFileW(L"CONOUT$", GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                         OPEN_EXISTING, 0, nullptr);
    if (handle == INVALID_HANDLE_VALUE) return nullptr;
    // Later calls get this handle from GetStdHandle and do not open the console again.
    SetStdHandle(which, handle);
    return handle;
}

}  // namespace

void WriteConsoleText(ConsoleStream stream, WStringView text) {
    HANDLE handle = StreamHandle(stream);
    if (handle == nullptr) return;
    DWORD mode = 0;
    DWORD written = 0;
    // Succeeds for a console handle, which takes UTF-16; a file or pipe fails here and gets UTF-8
    // bytes.
    if (GetConsoleMode(handle, &mode)) {
        const std::wstring wide = ToWide(text);
        WriteConsoleW(handle, wide.data(), static_cast<DWORD>(wide.size()), &written, nullptr);
        return;
    }
    const std::string utf8 = Utf16ToUtf8(text);
    WriteFile(handle, utf8.data(), static_cast<DWORD>(utf8.size()), &written, nullptr);
}

void WatchStopRequests(std::atomic<bool>& stop) {
    g_stop = &stop;
    // A windowed program gets the console events only of a console it is attached to.
    if (GetConsoleWindow() == nullptr) AttachConsole(ATTACH_PARENT_PROCESS);
    SetConsoleCtrlHandler(OnConsoleControl, TRUE);
}

}  // namespace halvex
