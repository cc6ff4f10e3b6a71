/*
 * Judges Windows paths by their text alone, without touching the disk: whether one is absolute,
 * and whether its names would be kept as written. HasOnlyKeptNames splits a path at either
 * separator and tests each part with IsKeptName.
 */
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

namespace {

bool IsDigitOfDevice(char16_t c) { return (c >= u'0' && c <= u'9') || c == u'\u00B9' || c == u'\u00B2' || c == u'\u00B3'; }

bool NamesDosDevice(WStringView name) {
    // Only the part before the first dot or colon counts: "nul .txt" gives "nul ", then "nul", and
    // matches NUL.
    WStringView base = name.substr(0, name.find_first_of(u".:"));
    while (!base.empty() && (base.back() == u' ' || base.back() == u'.')) base.remove_suffix(1);
    WString upper;
    for (char16_t c : base) upper.push_back(c >= u'a' && c <= u'z' ? static_cast<char16_t>(c - 32) : c);
    for (const char16_t* device : {u"CON", u"PRN", u"AUX", u"NUL", u"CONIN$", u"CONOUT$"})
        if (upper == device) return true;
    // "COM1" is a device; "COM10" and plain "COM" are not.
    return upper.size() == 4 && (upper.starts_with(u"COM") || upper.starts_with(u"LPT")) && IsDigitOfDevice(upper[3]);
}

}  // namespace

bool IsKeptName(WStringView name) {
    return !name.empty() && name.back() != u'.' && name.back() != u' ' && !NamesDosDevice(name);
}

bool HasOnlyKeptNames(WStringView path) {
    // Left in place, the drive's colon would cut "C:nul" to "C" and hide the device name.
    if (HasDriveLetter(path)) path.remove_prefix(2);
    while (!path.empty()) {
        const std::size_t end = path.find_first_of(u"\\/");
        const WStringView part = path.substr(0, end);
        // Empty parts, from a leading or doubled separator, pass; "." and ".." end in a dot and
        // are refused.
        if (!part.empty() && !IsKeptName(part)) return false;
        path = end == WStringView::npos ? WStringView() : path.substr(end + 1);
    }
    return true;
}

}  // namespace halvex
