#include "platform/file_mode.h"

namespace halvex {

// Windows starts a program by its file type; there is no execute bit to give.
bool AllowExecute(const CodeFile& file) { return file.valid(); }

bool SetFileMode(WStringView /*windowsPath*/, unsigned /*mode*/) { return true; }

std::optional<unsigned> FileMode(WStringView /*windowsPath*/) { return std::nullopt; }

}  // namespace halvex
