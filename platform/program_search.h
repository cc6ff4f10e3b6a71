// The search for a program given by its bare name.
// On Linux the search of PATH as the POSIX shell does it. On Windows SearchPathW, in the
// system's order (the program's folder, the current folder, the system folders, then
// PATH); there the shell and the system dialogs find their own programs, so the logic
// does not need it.
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace halvex {

// The first executable regular file called `name` in the folders of $PATH, as an absolute
// path; an empty entry is the current folder, and without a PATH the usual system folders
// are searched, as execvp does. Nothing when no folder holds one. On Windows the full
// Windows path (UTF-8) of the first file SearchPathW finds, "name" taken as it is.
std::optional<std::string> FindOnPath(std::string_view name);

}  // namespace halvex
