#include "platform/path.h"

namespace halvex {

bool HasDriveLetter(WStringView path) {
    return path.size() >= 2 && ((path[0] >= u'A' && path[0] <= u'Z') || (path[0] >= u'a' && path[0] <= u'z')) &&
           path[1] == u':';
}

bool IsAbsolutePath(WStringView path) {
    if (HasDriveLetter(path)) return true;
    return !path.empty() && (path[0] == u'\\' || path[0] == u'/');
}

}  // namespace halvex
