// The Windows folder and the system folder, which Windows always has. Here drive C: is
// a folder of our own, so start-up makes them as Wine makes its prefix; tasks that copy
// into the system folder need it.
#pragma once

namespace halvex {

// Makes "C:\Windows\system32" (and "C:\Windows") when missing; true when it exists.
bool EnsureSystemFolders();

}  // namespace halvex
