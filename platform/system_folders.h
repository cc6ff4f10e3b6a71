// The Windows folder and the system folder, which Windows always has. On Linux drive C:
// is a folder of our own, so start-up makes them as Wine makes its prefix; tasks that
// copy into the system folder need it. The Windows form makes nothing and checks it is there.
#pragma once

namespace halvex {

// Makes "C:\Windows\system32" (and "C:\Windows") when missing; true when it exists.
bool EnsureSystemFolders();

}  // namespace halvex
