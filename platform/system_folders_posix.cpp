/*
 * Creates the system folder through CreateDirectoryTree, taking one that already exists as success
 * too.
 */
#include "platform/system_folders.h"

#include "platform/directory.h"
#include "platform/path.h"

namespace halvex {

bool EnsureSystemFolders() {
    const int result = CreateDirectoryTree(kSystemFolder);
    return result == kErrorSuccess || result == kErrorAlreadyExists;
}

}  // namespace halvex
