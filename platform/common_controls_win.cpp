#include "platform/common_controls.h"

#include <windows.h>
#include <commctrl.h>

#include "platform/system_dll_win.h"

namespace halvex {

void InitCommonControlClasses() {
    INITCOMMONCONTROLSEX classes{};
    classes.dwSize = sizeof(classes);
    classes.dwICC = ICC_WIN95_CLASSES;
    // A failure leaves only the system's dialogs in their older look.
    InitCommonControlsEx(&classes);
}

}  // namespace halvex
