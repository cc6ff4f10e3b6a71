// Asking the user for a folder (the shell's folder browser with BIF_RETURNONLYFSDIRS):
// the system's own folder dialog when the windows are on a screen (on Linux the
// desktop's, zenity or kdialog, when one is installed; on Windows SHBrowseForFolderW),
// otherwise a small dialog of this layer that walks the folders. It is modal over the
// owner (the active window when none is given) and the UI loop keeps running meanwhile,
// so messages from other threads are still handled.
#pragma once

#include <optional>
#include <string>

#include "platform/gui/window.h"

namespace halvex {

// The chosen folder as a Windows path (a Linux folder shows as "Z:\..."), or nothing
// when the user cancelled. `startFolder` (a path of the system's own form) is where the
// dialog opens;
// the home folder when empty.
std::optional<WString> BrowseForFolder(HWND owner, WStringView prompt, const std::string& startFolder = {});

// The system's own folder dialog, modal over `owner` (already disabled by the caller)
// while the UI loop keeps running. `ran` says whether it could be shown at all; when it
// could not, the caller uses the dialog of this layer.
std::optional<WString> SystemFolderChooser(HWND owner, WStringView prompt, const std::string& startFolder, bool* ran);

}  // namespace halvex
