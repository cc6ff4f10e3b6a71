// The search of PATH for a program given by its bare name, as the POSIX shell does it.
// Only the POSIX side needs it: on Windows the shell and the system dialogs find their
// own programs.
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace halvex {

// The first executable regular file called `name` in the folders of $PATH, as an absolute
// path; an empty entry is the current folder, and without a PATH the usual system folders
// are searched, as execvp does. Nothing when no folder holds one.
std::optional<std::string> FindOnPath(std::string_view name);

}  // namespace halvex
