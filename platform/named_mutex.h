// A system-wide named mutex (CreateMutexW with initial ownership), held until the
// process ends. On Windows that is the call itself, in the logon's own namespace. On Linux:
// flock on the lock file NAME.lock in the user's lock folder, which does not depend on
// the environment, so every copy of the program finds the same one.
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace halvex {

enum class NamedMutexResult { Created, AlreadyExists, Failed };

// Takes the named lock for the rest of the process. AlreadyExists when another process
// holds it (ERROR_ALREADY_EXISTS; on Windows also an earlier call of this process, and a
// mutex of that name that exists but may not be opened: ERROR_ACCESS_DENIED).
// Failed when no mutex or lock file can be made; the caller goes on as the first
// instance, as Windows would with a mutex it could not name.
NamedMutexResult CreateNamedMutex(std::string_view name);

#ifndef _WIN32
// The user's lock folder: /run/user/UID when it is a folder of the user alone (owned by
// the user, mode 0700), else /tmp/halvex-UID, made with mode 0700 and checked the same
// way, so no other user can hold the lock or plant a link in its place. None when
// neither qualifies.
std::optional<std::string> LockFolder();
#endif

}  // namespace halvex
