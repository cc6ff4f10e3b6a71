#include "platform/find_file.h"

namespace halvex {

bool IsListingPattern(WStringView pattern, WStringView& folder) {
    for (WStringView wildcard : {WStringView(u"\\*.*"), WStringView(u"\\*")}) {
        if (pattern.size() >= wildcard.size() && pattern.substr(pattern.size() - wildcard.size()) == wildcard) {
            folder = pattern.substr(0, pattern.size() - wildcard.size() + 1);  // keep the "\"
            return true;
        }
    }
    return false;
}

bool PathExists(WStringView windowsPath) {
    std::vector<FindData> found;
    return FindFiles(windowsPath, found);
}

}  // namespace halvex
