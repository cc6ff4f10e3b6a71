// The application message box: the text, one OK button, the warning icon when asked
// for (MB_ICONWARNING), and a caption band with the caption, which is the application
// name for AfxMessageBox. It is modal over its owner (the active window when none is
// given) and runs the UI thread's loop, so messages sent from other threads are still
// handled while it is open. Enter, Escape and the button close it; it returns IDOK.
#pragma once

#include "platform/gui/window.h"

namespace halvex {

// The name AfxMessageBox shows as the caption (the program file's name without its
// extension); "halvexupdate" until set.
void AfxSetAppName(WStringView name);
WString AfxGetAppName();

int MessageBox(HWND owner, WStringView text, WStringView caption, UINT type = MB_OK);
int AfxMessageBox(WStringView text, UINT type = MB_OK);

}  // namespace halvex
