#include "platform/file_beneath.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <string_view>
#include <vector>

#include "platform/path.h"

namespace halvex {
namespace {

constexpr int kFolderFlags = O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC;

std::string TrimSlashes(std::string path) {
    while (path.size() > 1 && path.back() == '/') path.pop_back();
    return path;
}

// The components of `path` below `root` ("." parts dropped, as they name the same
// folder); false when it does not lie below it or a component is "..".
bool SplitBelow(const std::string& root, const std::string& path, std::vector<std::string>& parts) {
    const std::string prefix = root == "/" ? root : root + "/";
    if (path.compare(0, prefix.size(), prefix) != 0) return false;
    std::string_view rest(path);
    rest.remove_prefix(prefix.size());
    while (!rest.empty()) {
        const std::size_t slash = rest.find('/');
        const std::string_view part = rest.substr(0, slash);
        if (part == "..") return false;
        if (!part.empty() && part != ".") parts.emplace_back(part);
        if (slash == std::string_view::npos) break;
        rest.remove_prefix(slash + 1);
    }
    return !parts.empty() && path.back() != '/';
}

constexpr char kPartialMark = ':';

// The names in `folder`, "." and ".." left out; read whole before anything in it changes.
std::vector<std::string> NamesIn(int folder) {
    std::vector<std::string> names;
    const int listing = openat(folder, ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (listing < 0) return names;
    DIR* entries = fdopendir(listing);
    if (entries == nullptr) {
        close(listing);
        return names;
    }
    while (const dirent* entry = readdir(entries)) {
        const std::string_view name = entry->d_name;
        if (name != "." && name != "..") names.emplace_back(name);
    }
    closedir(entries);
    return names;
}

// Removes the partial files that writes into `folder` never finished.
void RemoveLeftPartials(int folder) {
    for (const std::string& name : NamesIn(folder)) {
        struct stat info {};
        if (partial::IsLeftBehind(name, kPartialMark) && fstatat(folder, name.c_str(), &info, AT_SYMLINK_NOFOLLOW) == 0 &&
            S_ISREG(info.st_mode))
            unlinkat(folder, name.c_str(), 0);
    }
}

// Opens the first `count` of `parts` below `root`, one folder at a time without
// following links; missing folders are made when `makeFolders`. The last one opened (the
// root itself for none), or -1 on failure.
int OpenFolderOnTheWay(const std::string& root, const std::vector<std::string>& parts, std::size_t count,
                       bool makeFolders) {
    int folder = open(root.c_str(), kFolderFlags & ~O_NOFOLLOW);
    for (std::size_t i = 0; folder >= 0 && i < count; ++i) {
        int next = openat(folder, parts[i].c_str(), kFolderFlags);
        if (next < 0 && errno == ENOENT && makeFolders && mkdirat(folder, parts[i].c_str(), 0777) == 0)
            next = openat(folder, parts[i].c_str(), kFolderFlags);
        close(folder);
        folder = next;
    }
    return folder;
}


// Removes the entry `name` of `folder` and, for a folder, all below it; a link is removed
// itself. True when it is gone.
bool RemoveEntry(int folder, const std::string& name) {
    struct stat info {};
    if (fstatat(folder, name.c_str(), &info, AT_SYMLINK_NOFOLLOW) != 0) return errno == ENOENT;
    if (!S_ISDIR(info.st_mode)) return unlinkat(folder, name.c_str(), 0) == 0;
    const int inner = openat(folder, name.c_str(), kFolderFlags);
    if (inner < 0) return false;
    bool emptied = true;
    for (const std::string& entry : NamesIn(inner)) emptied = RemoveEntry(inner, entry) && emptied;
    close(inner);
    return emptied && unlinkat(folder, name.c_str(), AT_REMOVEDIR) == 0;
}

// Calls `act` with the folder that holds the last component of `path` below `root` and
// that component, and gives its result; false when the path does not lie below the root
// or a folder on the way cannot be opened (or made, with `makeFolders`).
template <class Act>
bool AtParent(WStringView root, WStringView path, bool makeFolders, Act act) {
    const std::string rootPath = TrimSlashes(ToPosixPath(root));
    std::vector<std::string> parts;
    if (rootPath.empty() || !SplitBelow(rootPath, TrimSlashes(ToPosixPath(path)), parts)) return false;
    const int parent = OpenFolderOnTheWay(rootPath, parts, parts.size() - 1, makeFolders);
    if (parent < 0) return false;
    const bool done = act(parent, parts.back());
    close(parent);
    return done;
}

}  // namespace

int OpenFileBeneath(WStringView root, WStringView path, int flags, unsigned mode) {
    const std::string rootPath = TrimSlashes(ToPosixPath(root));
    std::vector<std::string> parts;
    if (rootPath.empty() || !SplitBelow(rootPath, ToPosixPath(path), parts)) return -1;
    const int folder = OpenFolderOnTheWay(rootPath, parts, parts.size() - 1, false);
    if (folder < 0) return -1;
    const int file = openat(folder, parts.back().c_str(), flags | O_NOFOLLOW | O_CLOEXEC, mode);
    close(folder);
    return file;
}

bool CreateFolderBeneath(WStringView root, WStringView path) {
    return AtParent(root, path, true, [](int parent, const std::string& name) {
        int folder = openat(parent, name.c_str(), kFolderFlags);
        if (folder < 0 && errno == ENOENT && mkdirat(parent, name.c_str(), 0777) == 0)
            folder = openat(parent, name.c_str(), kFolderFlags);
        if (folder < 0) return false;
        close(folder);
        return true;
    });
}

bool DeleteFileBeneath(WStringView root, WStringView path) {
    return AtParent(root, path, false,
                    [](int parent, const std::string& name) { return unlinkat(parent, name.c_str(), 0) == 0; });
}

bool RemoveTreeBeneath(WStringView root, WStringView path) { return AtParent(root, path, false, RemoveEntry); }

FileBeneath::~FileBeneath() { Discard(); }

bool FileBeneath::Create(WStringView root, WStringView path) {
    Discard();
    const std::string rootPath = TrimSlashes(ToPosixPath(root));
    std::vector<std::string> parts;
    if (rootPath.empty() || !SplitBelow(rootPath, ToPosixPath(path), parts)) return false;
    const int folder = OpenFolderOnTheWay(rootPath, parts, parts.size() - 1, true);
    if (folder < 0) return false;
    RemoveLeftPartials(folder);

    for (int attempt = 0; attempt < 8; ++attempt) {
        // Marked as written before it exists, so that no other write here takes it for
        // one left behind.
        std::string temporary = partial::NewName(kPartialMark);
        partial::Started(temporary);
        file_ = openat(folder, temporary.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0666);
        if (file_ >= 0) {
            temporary_ = std::move(temporary);
            break;
        }
        const int error = errno;
        partial::Ended(temporary);
        if (error != EEXIST) break;
    }
    if (file_ < 0) {
        close(folder);
        return false;
    }
    folder_ = folder;
    name_ = parts.back();
    return true;
}

bool FileBeneath::SetMode(unsigned mode) { return file_ >= 0 && fchmod(file_, mode) == 0; }

bool FileBeneath::Write(const char* data, std::size_t size) {
    if (file_ < 0) return false;
    while (size > 0) {
        const ssize_t n = write(file_, data, size);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return false;
        data += n;
        size -= static_cast<std::size_t>(n);
    }
    return true;
}

bool FileBeneath::Commit() {
    if (file_ < 0) return false;
    const bool closed = close(file_) == 0;
    file_ = -1;
    if (!closed || renameat(folder_, temporary_.c_str(), folder_, name_.c_str()) != 0) {
        Discard();
        return false;
    }
    partial::Ended(temporary_);
    temporary_.clear();
    Discard();
    return true;
}

void FileBeneath::Discard() {
    if (file_ >= 0) close(file_);
    file_ = -1;
    if (folder_ >= 0) {
        if (!temporary_.empty()) unlinkat(folder_, temporary_.c_str(), 0);
        close(folder_);
    }
    if (!temporary_.empty()) partial::Ended(temporary_);
    folder_ = -1;
    temporary_.clear();
    name_.clear();
}

}  // namespace halvex
