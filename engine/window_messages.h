// The window messages of an install run, sent synchronously between the plug-in rows,
// the update engine, the progress dialog and the main window. WM_USER is 1024.
// The same number may mean different things to the main window and to the progress
// dialog; each receiver only ever gets its own meaning.
#pragma once

#include "platform/message_types.h"

namespace halvex {

// To the main window.
inline constexpr UINT WM_INSTALL_ROW = WM_USER + 100;    // 1124, wParam: the row
inline constexpr UINT WM_CANCEL_RUN = WM_USER + 108;     // 1132, from the progress dialog's Cancel
inline constexpr UINT WM_REINSTALL_ROW = WM_USER + 109;  // 1133, wParam: the row

// To the progress dialog.
inline constexpr UINT WM_PROGRESS_PLUGIN = WM_USER + 100;      // 1124, wParam: const char16_t* display name
inline constexpr UINT WM_PROGRESS_DOWNLOAD = WM_USER + 102;    // 1126
inline constexpr UINT WM_PROGRESS_UNCOMPRESS = WM_USER + 103;  // 1127
inline constexpr UINT WM_PROGRESS_COPY = WM_USER + 104;        // 1128
inline constexpr UINT WM_PROGRESS_RUN = WM_USER + 105;         // 1129
inline constexpr UINT WM_PROGRESS_DONE = WM_USER + 106;        // 1130, a plug-in succeeded
inline constexpr UINT WM_PROGRESS_FAILED = WM_USER + 107;      // 1131, wParam: const char16_t* display name; no action
inline constexpr UINT WM_PROGRESS_FINISH = WM_USER + 108;      // 1132, the run has ended
// 1134, wParam: const char16_t* file name of the setup program the install now waits for;
// it may run long, and the user must see what the install waits on.
inline constexpr UINT WM_PROGRESS_WAITING = WM_USER + 110;

static_assert(WM_PROGRESS_PLUGIN == 1124 && WM_PROGRESS_RUN == 1129 && WM_PROGRESS_FINISH == 1132);

}  // namespace halvex
