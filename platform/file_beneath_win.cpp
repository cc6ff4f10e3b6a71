#include "platform/file_beneath.h"

#include <fcntl.h>
#include <io.h>
#include <windows.h>

#include <cstdint>
#include <cstdio>
#include <utility>

#include "platform/win_text.h"

namespace halvex {
namespace {

// Enough to read the attributes; no delete sharing, so the folder keeps its place.
constexpr DWORD kFolderAccess = FILE_READ_ATTRIBUTES;
constexpr DWORD kFolderSharing = FILE_SHARE_READ | FILE_SHARE_WRITE;

bool IsSeparator(char16_t c) { return c == u'\\' || c == u'/'; }

WString TrimSeparators(WStringView path) {
    while (path.size() > 1 && IsSeparator(path.back())) path.remove_suffix(1);
    return WString(path);
}

bool SameIgnoringCase(WStringView a, WStringView b) {
    const std::wstring x = ToWide(a);
    const std::wstring y = ToWide(b);
    return CompareStringOrdinal(x.c_str(), static_cast<int>(x.size()), y.c_str(), static_cast<int>(y.size()), TRUE) ==
           CSTR_EQUAL;
}

// The components of `path` below `root` ("." parts dropped); false when it does not
// lie below it (Windows paths ignore case), a component is "..", or one holds a ":",
// which would name a stream of a file instead of a file.
bool SplitBelow(const WString& root, WStringView path, std::vector<WString>& parts) {
    const bool rootEndsInSeparator = IsSeparator(root.back());
    const std::size_t prefix = root.size() + (rootEndsInSeparator ? 0 : 1);
    if (path.size() <= prefix || !SameIgnoringCase(path.substr(0, root.size()), root) ||
        (!rootEndsInSeparator && !IsSeparator(path[root.size()])))
        return false;
    WStringView rest = path.substr(prefix);
    while (!rest.empty()) {
        std::size_t separator = 0;
        while (separator < rest.size() && !IsSeparator(rest[separator])) ++separator;
        const WStringView part = rest.substr(0, separator);
        if (part == u".." || part.find(u':') != WStringView::npos) return false;
        if (!part.empty() && part != u".") parts.emplace_back(part);
        if (separator == rest.size()) break;
        rest.remove_prefix(separator + 1);
    }
    return !parts.empty() && !IsSeparator(path.back());
}

WString Join(const WString& folder, WStringView name) {
    return IsSeparator(folder.back()) ? folder + WString(name) : folder + u"\\" + WString(name);
}

DWORD AttributesOf(HANDLE handle) {
    BY_HANDLE_FILE_INFORMATION info{};
    return GetFileInformationByHandle(handle, &info) ? info.dwFileAttributes : INVALID_FILE_ATTRIBUTES;
}

// The folder itself (not what a reparse point there names); null when it is not a plain
// folder. The root is taken as it is.
HANDLE OpenFolder(const WString& path, bool isRoot) {
    const DWORD flags = FILE_FLAG_BACKUP_SEMANTICS | (isRoot ? 0 : FILE_FLAG_OPEN_REPARSE_POINT);
    HANDLE folder = CreateFileW(ToWide(path).c_str(), kFolderAccess, kFolderSharing, nullptr, OPEN_EXISTING, flags,
                                nullptr);
    if (folder == INVALID_HANDLE_VALUE) return nullptr;
    const DWORD attributes = AttributesOf(folder);
    if (attributes == INVALID_FILE_ATTRIBUTES || !(attributes & FILE_ATTRIBUTE_DIRECTORY) ||
        (!isRoot && (attributes & FILE_ATTRIBUTE_REPARSE_POINT))) {
        CloseHandle(folder);
        return nullptr;
    }
    return folder;
}

void CloseAll(std::vector<void*>& handles) {
    for (void* handle : handles) CloseHandle(handle);
    handles.clear();
}

// Opens the folders from `root` down through the first `count` of `parts`, making
// missing ones when `makeFolders`; all stay open in `held`. The path of the last, or
// empty on failure (nothing held then).
WString OpenFoldersOnTheWay(const WString& root, const std::vector<WString>& parts, std::size_t count,
                            bool makeFolders, std::vector<void*>& held) {
    WString path = root;
    HANDLE folder = OpenFolder(path, true);
    if (folder == nullptr) return WString();
    held.push_back(folder);
    for (std::size_t i = 0; i < count; ++i) {
        path = Join(path, parts[i]);
        folder = OpenFolder(path, false);
        if (folder == nullptr && makeFolders && CreateDirectoryW(ToWide(path).c_str(), nullptr))
            folder = OpenFolder(path, false);
        if (folder == nullptr) {
            CloseAll(held);
            return WString();
        }
        held.push_back(folder);
    }
    return path;
}

constexpr char kPartialMark = '~';

// Removes the partial files that writes into the held folder `folder` never finished. A
// file still open in another process without delete sharing (a copy that runs) stays.
void RemoveLeftPartials(const WString& folder) {
    WIN32_FIND_DATAW entry{};
    HANDLE search = FindFirstFileExW(ToWide(Join(folder, u".halvex~*.partial")).c_str(), FindExInfoBasic, &entry,
                                     FindExSearchNameMatch, nullptr, 0);
    if (search == INVALID_HANDLE_VALUE) return;
    do {
        if (!(entry.dwFileAttributes & (FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_REPARSE_POINT)) &&
            partial::IsLeftBehind(Utf16ToUtf8(FromWide(entry.cFileName)), kPartialMark))
            ::DeleteFileW(ToWide(Join(folder, FromWide(entry.cFileName))).c_str());
    } while (FindNextFileW(search, &entry));
    FindClose(search);
}

// The names in `folder`, "." and ".." left out, with their attributes.
std::vector<std::pair<WString, DWORD>> EntriesOf(const WString& folder) {
    std::vector<std::pair<WString, DWORD>> entries;
    WIN32_FIND_DATAW entry{};
    HANDLE search = FindFirstFileExW(ToWide(Join(folder, u"*")).c_str(), FindExInfoBasic, &entry,
                                     FindExSearchNameMatch, nullptr, 0);
    if (search == INVALID_HANDLE_VALUE) return entries;
    do {
        const WString name = FromWide(entry.cFileName);
        if (name != u"." && name != u"..") entries.emplace_back(name, entry.dwFileAttributes);
    } while (FindNextFileW(search, &entry));
    FindClose(search);
    return entries;
}

// Removes `name` in the held folder `folder` and, for a plain folder, all below it; a
// reparse point is removed itself (RemoveDirectoryW and DeleteFileW never follow one).
// Each folder is held without delete sharing while it is emptied, so the path to what
// is removed stays the one that was checked. True when it is gone.
bool RemoveEntry(const WString& folder, const WString& name, std::vector<void*>& held) {
    const WString path = Join(folder, name);
    const std::wstring wide = ToWide(path);
    const DWORD attributes = GetFileAttributesW(wide.c_str());
    if (attributes == INVALID_FILE_ATTRIBUTES)
        return GetLastError() == ERROR_FILE_NOT_FOUND || GetLastError() == ERROR_PATH_NOT_FOUND;
    if (!(attributes & FILE_ATTRIBUTE_DIRECTORY)) return ::DeleteFileW(wide.c_str()) != 0;
    if (attributes & FILE_ATTRIBUTE_REPARSE_POINT) return RemoveDirectoryW(wide.c_str()) != 0;
    HANDLE self = OpenFolder(path, false);
    if (self == nullptr) return false;
    held.push_back(self);
    bool emptied = true;
    for (const auto& entry : EntriesOf(path)) emptied = RemoveEntry(path, entry.first, held) && emptied;
    CloseHandle(self);
    held.pop_back();
    return emptied && RemoveDirectoryW(wide.c_str()) != 0;
}

// Calls `act` with the folder that holds the last component of `path` below `root`, that
// component and the handles that hold every folder from the root down to it, and gives
// its result; false when the path does not lie below the root or a folder on the way
// cannot be opened (or made, with `makeFolders`).
template <class Act>
bool AtParent(WStringView root, WStringView path, bool makeFolders, Act act) {
    if (root.empty()) return false;
    const WString rootPath = TrimSeparators(root);
    std::vector<WString> parts;
    if (!SplitBelow(rootPath, TrimSeparators(path), parts)) return false;
    std::vector<void*> held;
    const WString folder = OpenFoldersOnTheWay(rootPath, parts, parts.size() - 1, makeFolders, held);
    if (held.empty()) return false;
    const bool done = act(folder, parts.back(), held);
    CloseAll(held);
    return done;
}

DWORD CreationOf(int flags) {
    if ((flags & O_CREAT) && (flags & O_EXCL)) return CREATE_NEW;
    if ((flags & O_CREAT) && (flags & O_TRUNC)) return CREATE_ALWAYS;
    if (flags & O_CREAT) return OPEN_ALWAYS;
    if (flags & O_TRUNC) return TRUNCATE_EXISTING;
    return OPEN_EXISTING;
}

DWORD AccessOf(int flags) {
    switch (flags & (O_RDONLY | O_WRONLY | O_RDWR)) {
    case O_WRONLY: return (flags & O_APPEND) ? FILE_APPEND_DATA | SYNCHRONIZE : GENERIC_WRITE;
    case O_RDWR: return GENERIC_READ | GENERIC_WRITE;
    default: return GENERIC_READ;
    }
}

}  // namespace

int OpenFileBeneath(WStringView root, WStringView path, int flags, unsigned /*mode*/) {
    if (root.empty()) return -1;
    const WString rootPath = TrimSeparators(root);
    std::vector<WString> parts;
    if (!SplitBelow(rootPath, path, parts)) return -1;
    std::vector<void*> held;
    const WString folder = OpenFoldersOnTheWay(rootPath, parts, parts.size() - 1, false, held);
    if (held.empty()) return -1;
    HANDLE file = CreateFileW(ToWide(Join(folder, parts.back())).c_str(), AccessOf(flags) | FILE_READ_ATTRIBUTES,
                              FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr, CreationOf(flags),
                              FILE_ATTRIBUTE_NORMAL | FILE_FLAG_OPEN_REPARSE_POINT, nullptr);
    CloseAll(held);
    if (file == INVALID_HANDLE_VALUE) return -1;
    // A link at the file's own place is not followed: it is refused, as O_NOFOLLOW does.
    const DWORD attributes = AttributesOf(file);
    if (attributes == INVALID_FILE_ATTRIBUTES || (attributes & (FILE_ATTRIBUTE_REPARSE_POINT | FILE_ATTRIBUTE_DIRECTORY))) {
        CloseHandle(file);
        return -1;
    }
    int crtFlags = _O_BINARY;
    if (flags & O_APPEND) crtFlags |= _O_APPEND;
    if ((flags & (O_WRONLY | O_RDWR)) == 0) crtFlags |= _O_RDONLY;
    const int descriptor = _open_osfhandle(reinterpret_cast<intptr_t>(file), crtFlags);
    if (descriptor < 0) CloseHandle(file);
    return descriptor;
}

bool CreateFolderBeneath(WStringView root, WStringView path) {
    return AtParent(root, path, true, [](const WString& folder, const WString& name, std::vector<void*>&) {
        const WString target = Join(folder, name);
        HANDLE made = OpenFolder(target, false);
        if (made == nullptr && CreateDirectoryW(ToWide(target).c_str(), nullptr)) made = OpenFolder(target, false);
        if (made == nullptr) return false;
        CloseHandle(made);
        return true;
    });
}

bool DeleteFileBeneath(WStringView root, WStringView path) {
    return AtParent(root, path, false, [](const WString& folder, const WString& name, std::vector<void*>&) {
        return ::DeleteFileW(ToWide(Join(folder, name)).c_str()) != 0;
    });
}

bool RemoveTreeBeneath(WStringView root, WStringView path) { return AtParent(root, path, false, RemoveEntry); }

FileBeneath::~FileBeneath() { Discard(); }

bool FileBeneath::Create(WStringView root, WStringView path) {
    Discard();
    if (root.empty()) return false;
    const WString rootPath = TrimSeparators(root);
    std::vector<WString> parts;
    if (!SplitBelow(rootPath, path, parts)) return false;
    const WString folder = OpenFoldersOnTheWay(rootPath, parts, parts.size() - 1, true, folders_);
    if (folders_.empty()) return false;
    RemoveLeftPartials(folder);

    for (int attempt = 0; attempt < 8; ++attempt) {
        // Marked as written before it exists, so that no other write here takes it for
        // one left behind.
        std::string temporary = partial::NewName(kPartialMark);
        partial::Started(temporary);
        HANDLE file = CreateFileW(ToWide(Join(folder, W(temporary))).c_str(), GENERIC_WRITE | DELETE, 0, nullptr,
                                  CREATE_NEW, FILE_ATTRIBUTE_NORMAL | FILE_FLAG_OPEN_REPARSE_POINT, nullptr);
        if (file != INVALID_HANDLE_VALUE) {
            file_ = file;
            temporary_ = std::move(temporary);
            break;
        }
        const DWORD error = GetLastError();
        partial::Ended(temporary);
        if (error != ERROR_FILE_EXISTS && error != ERROR_ALREADY_EXISTS) break;
    }
    if (file_ == nullptr) {
        CloseAll(folders_);
        return false;
    }
    folder_ = folder;
    name_ = parts.back();
    return true;
}

bool FileBeneath::SetMode(unsigned /*mode*/) { return file_ != nullptr; }

bool FileBeneath::Write(const char* data, std::size_t size) {
    if (file_ == nullptr) return false;
    while (size > 0) {
        const DWORD chunk = size > (1u << 30) ? (1u << 30) : static_cast<DWORD>(size);
        DWORD written = 0;
        if (!WriteFile(file_, data, chunk, &written, nullptr) || written == 0) return false;
        data += written;
        size -= written;
    }
    return true;
}

bool FileBeneath::Commit() {
    if (file_ == nullptr) return false;
    const bool closed = CloseHandle(file_) != 0;
    file_ = nullptr;
    if (!closed || !::MoveFileExW(ToWide(Join(folder_, W(temporary_))).c_str(), ToWide(Join(folder_, name_)).c_str(),
                                  MOVEFILE_REPLACE_EXISTING)) {
        Discard();
        return false;
    }
    partial::Ended(temporary_);
    temporary_.clear();
    Discard();
    return true;
}

void FileBeneath::Discard() {
    if (file_ != nullptr) CloseHandle(file_);
    file_ = nullptr;
    if (!folders_.empty() && !temporary_.empty()) ::DeleteFileW(ToWide(Join(folder_, W(temporary_))).c_str());
    if (!temporary_.empty()) partial::Ended(temporary_);
    CloseAll(folders_);
    temporary_.clear();
    folder_.clear();
    name_.clear();
}

}  // namespace halvex
