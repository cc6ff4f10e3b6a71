// InitCommonControlsEx: the system's control classes for the windows the system draws
// itself (the folder chooser); the program's own controls are the window layer's.
#pragma once

namespace halvex {

// Registers the classes of ICC_WIN95_CLASSES; nothing to do where the system has none.
void InitCommonControlClasses();

}  // namespace halvex
