#include "platform/shell_file_operation.h"

#include <windows.h>
#include <shellapi.h>

#include "platform/directory.h"
#include "platform/win_text.h"

namespace halvex {
namespace {

// The shell's own results for a refused source or destination.
constexpr int kDeAccessDeniedSource = 0x78;  // DE_ACCESSDENIEDSRC
constexpr int kDeFileNotFound = 0x7C;        // DE_INVALIDFILES: a source that does not exist

// A path list of one path as the shell takes it: ended by two NULs.
std::wstring OnePathList(WStringView path) {
    std::wstring list = ToWide(path);
    list.push_back(L'\0');
    return list;
}

DWORD Attributes(WStringView path) { return GetFileAttributesW(ToWide(path).c_str()); }

// The full path with its links resolved as Windows opens it: the nearest existing part
// through GetFinalPathNameByHandleW, the rest as written. Empty when it cannot be told.
WString ResolvedPath(WStringView path) {
    wchar_t full[MAX_PATH * 4];
    const DWORD length = GetFullPathNameW(ToWide(path).c_str(), MAX_PATH * 4, full, nullptr);
    if (length == 0 || length >= MAX_PATH * 4) return WString();
    WString existing = FromWide(full, length);
    while (existing.size() > 3 && existing.back() == u'\\') existing.pop_back();
    WString rest;
    for (;;) {
        HANDLE file = CreateFileW(ToWide(existing).c_str(), FILE_READ_ATTRIBUTES,
                                  FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr, OPEN_EXISTING,
                                  FILE_FLAG_BACKUP_SEMANTICS, nullptr);
        if (file != INVALID_HANDLE_VALUE) {
            wchar_t final[MAX_PATH * 4];
            const DWORD size = GetFinalPathNameByHandleW(file, final, MAX_PATH * 4, FILE_NAME_NORMALIZED);
            CloseHandle(file);
            if (size == 0 || size >= MAX_PATH * 4) return WString();
            WString resolved = FromWide(final, size);
            while (!resolved.empty() && resolved.back() == u'\\') resolved.pop_back();
            return resolved + rest;
        }
        const std::size_t separator = existing.find_last_of(u'\\');
        if (separator == WString::npos || separator + 1 == existing.size()) return WString();
        rest = existing.substr(separator) + rest;
        existing.resize(separator);
        if (existing.size() == 2 && existing[1] == u':') existing.push_back(u'\\');  // a drive's root
    }
}

// Whether `inner` is `outer` or lies below it, both with their links resolved (names
// compared without regard to case, as Windows does).
bool IsWithin(WStringView inner, WStringView outer) {
    const std::wstring a = ToWide(ResolvedPath(inner));
    const std::wstring b = ToWide(ResolvedPath(outer));
    if (a.empty() || b.empty() || a.size() < b.size()) return false;
    if (a.size() > b.size() && a[b.size()] != L'\\') return false;
    return CompareStringOrdinal(a.c_str(), static_cast<int>(b.size()), b.c_str(), static_cast<int>(b.size()), TRUE) ==
           CSTR_EQUAL;
}

int Run(UINT func, WStringView from, WStringView to) {
    const std::wstring source = OnePathList(from);
    const std::wstring destination = OnePathList(to);
    SHFILEOPSTRUCTW operation{};
    operation.wFunc = func;
    operation.pFrom = source.c_str();
    operation.pTo = func == FO_COPY ? destination.c_str() : nullptr;
    // No question, no dialog, no progress window; folders of the destination are made
    // without asking. A delete is final (no FOF_ALLOWUNDO), as in the Linux form.
    operation.fFlags = FOF_NOCONFIRMATION | FOF_NOERRORUI | FOF_SILENT | FOF_NOCONFIRMMKDIR;
    const int result = ::SHFileOperationW(&operation);
    if (result == 0) return operation.fAnyOperationsAborted ? kFileOperationFailed : kErrorSuccess;
    if (result == kErrorAccessDenied || result == kDeAccessDeniedSource) return kErrorAccessDenied;
    if (result == kDeSameFile || result == kDeDestSubtree) return result;
    if (result == kErrorFileNotFound || result == kDeFileNotFound) return kErrorFileNotFound;
    return kFileOperationFailed;
}

int Copy(WStringView from, WStringView to) {
    const DWORD source = Attributes(from);
    if (source == INVALID_FILE_ATTRIBUTES) return kErrorFileNotFound;
    const DWORD target = Attributes(to);
    WString destination(to);
    if (target != INVALID_FILE_ATTRIBUTES && (target & FILE_ATTRIBUTE_DIRECTORY))
        destination += u"\\" + WString(from.substr(from.find_last_of(u"\\/") + 1));
    // Refused before anything is written: a folder copied into itself would copy its own
    // copy again, and a file copied onto itself would be emptied first.
    if ((source & FILE_ATTRIBUTE_DIRECTORY) && IsWithin(destination, from)) return kDeDestSubtree;
    if (!(source & FILE_ATTRIBUTE_DIRECTORY) && IsWithin(destination, from)) return kDeSameFile;
    return Run(FO_COPY, from, to);
}

}  // namespace

int SHFileOperationW(uint32_t func, WStringView from, WStringView to, uint32_t /*flags*/) {
    if (from.empty()) return kErrorFileNotFound;
    switch (func) {
    case kFoCopy:
        if (to.empty()) return kFileOperationFailed;
        return Copy(from, to);
    case kFoDelete:
        if (Attributes(from) == INVALID_FILE_ATTRIBUTES) return kErrorFileNotFound;
        return Run(FO_DELETE, from, u"");
    default: return kFileOperationFailed;
    }
}

bool DeleteFileW(WStringView windowsPath) {
    const DWORD attributes = Attributes(windowsPath);
    // A link to a folder is a folder entry on Windows; it is removed as the link it is.
    if (attributes == INVALID_FILE_ATTRIBUTES) return false;
    if ((attributes & FILE_ATTRIBUTE_DIRECTORY) && !(attributes & FILE_ATTRIBUTE_REPARSE_POINT)) return false;
    const std::wstring path = ToWide(windowsPath);
    if (attributes & FILE_ATTRIBUTE_DIRECTORY) return RemoveDirectoryW(path.c_str()) != 0;
    return ::DeleteFileW(path.c_str()) != 0;
}

bool MoveFileExW(WStringView from, WStringView to, uint32_t flags) {
    const DWORD target = Attributes(to);
    if (target != INVALID_FILE_ATTRIBUTES && (target & FILE_ATTRIBUTE_DIRECTORY)) return false;
    return ::MoveFileExW(ToWide(from).c_str(), ToWide(to).c_str(),
                         (flags & kMovefileReplaceExisting) ? MOVEFILE_REPLACE_EXISTING : 0) != 0;
}

}  // namespace halvex
