#include "platform/path.h"

namespace halvex {

bool HasDriveLetter(WStringView path) {
    return path.size() >= 2 && ((path[0] >= u'A' && path[0] <= u'Z') || (path[0] >= u'a' && path[0] <= u'z')) &&
           path[1] == u':';
}

namespace {

bool IsPathSeparator(char16_t c) { return c == u'\\' || c == u'/'; }

}  // namespace

bool IsAbsolutePath(WStringView path) {
    // "X:" alone or "X:name" is taken from drive X's current folder: not a root.
    if (HasDriveLetter(path)) return path.size() >= 3 && IsPathSeparator(path[2]);
    if (path.size() >= 2 && IsPathSeparator(path[0]) && IsPathSeparator(path[1])) return true;  // a share
    return kRootedPathIsAbsolute && !path.empty() && IsPathSeparator(path[0]);
}

}  // namespace halvex
