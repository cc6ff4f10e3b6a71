// Asking the user for a folder (the shell's folder browser with BIF_RETURNONLYFSDIRS):
// the desktop's own folder dialog (zenity or kdialog) when one is installed and the
// windows are on a screen, otherwise a small dialog of this layer that walks the
// folders. It is modal over the owner (the active window when none is given) and the UI
// loop keeps running meanwhile, so messages from other threads are still handled.
#pragma once

#include <optional>
#include <string>

#include "platform/gui/window.h"

namespace halvex {

// The chosen folder as a Windows path (a Linux folder shows as "Z:\..."), or nothing
// when the user cancelled. `startFolder` (a POSIX path) is where our own dialog opens;
// the home folder when empty.
std::optional<WString> BrowseForFolder(HWND owner, WStringView prompt, const std::string& startFolder = {});

}  // namespace halvex
