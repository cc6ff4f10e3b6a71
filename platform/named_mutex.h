// A system-wide named mutex (CreateMutexW with initial ownership), held until the
// process ends. Here: flock on a lock file in $XDG_RUNTIME_DIR (or /tmp/NAME-UID).
#pragma once

#include <string_view>

namespace halvex {

enum class NamedMutexResult { Created, AlreadyExists, Failed };

// Takes the named lock for the rest of the process. AlreadyExists when another process
// holds it (ERROR_ALREADY_EXISTS). Failed when no lock file can be made; the caller goes
// on as the first instance, as Windows would with a mutex it could not name.
NamedMutexResult CreateNamedMutex(std::string_view name);

}  // namespace halvex
