#include "platform/find_file.h"

#include <windows.h>

#include "platform/win_text.h"

namespace halvex {
namespace {

bool IsDotEntry(const wchar_t* name) { return name[0] == L'.' && (name[1] == 0 || (name[1] == L'.' && name[2] == 0)); }

FindData EntryOf(const WIN32_FIND_DATAW& entry) {
    FindData data;
    data.fileName = FromWide(entry.cFileName, wcslen(entry.cFileName));
    // A reparse point (symbolic link, junction) is listed as a file of size 0 and never
    // followed, as the Linux form lists a link.
    if (entry.dwFileAttributes & FILE_ATTRIBUTE_REPARSE_POINT) return data;
    data.directory = (entry.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) != 0;
    if (!data.directory) data.fileSize = uint64_t{entry.nFileSizeHigh} << 32 | entry.nFileSizeLow;
    return data;
}

bool IsFolder(WStringView path) {
    const DWORD attributes = GetFileAttributesW(ToWide(path).c_str());
    return attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY);
}

}  // namespace

bool FindFiles(WStringView pattern, std::vector<FindData>& found) {
    found.clear();
    WStringView folder;
    const bool listing = IsListingPattern(pattern, folder);
    // Any other pattern names one entry: a wildcard there (no file name holds one) finds
    // nothing rather than what it would match.
    if (!listing && (pattern.empty() || pattern.back() == u'\\' || pattern.find_first_of(u"*?") != WStringView::npos))
        return false;

    WIN32_FIND_DATAW entry{};
    const std::wstring search = listing ? ToWide(WString(folder) + u"*") : ToWide(pattern);
    HANDLE find = FindFirstFileExW(search.c_str(), FindExInfoBasic, &entry, FindExSearchNameMatch, nullptr, 0);
    if (!listing) {
        if (find == INVALID_HANDLE_VALUE) return false;
        found.push_back(EntryOf(entry));
        FindClose(find);
        return true;
    }
    // A drive's root lists no "." and "..": they come first in every listing here.
    if (find == INVALID_HANDLE_VALUE && (GetLastError() != ERROR_FILE_NOT_FOUND || !IsFolder(folder))) return false;
    found.push_back({u".", true, 0});
    found.push_back({u"..", true, 0});
    if (find == INVALID_HANDLE_VALUE) return true;
    // The listing ends at the first entry that cannot be read.
    do {
        if (!IsDotEntry(entry.cFileName)) found.push_back(EntryOf(entry));
    } while (FindNextFileW(find, &entry));
    FindClose(find);
    return true;
}

}  // namespace halvex
