#include "platform/code_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <string>

#include "platform/path.h"

namespace halvex {
namespace {

// Owned by the current user and writable by nobody else.
bool IsPrivate(const struct stat& info) {
    return info.st_uid == geteuid() && (info.st_mode & (S_IWGRP | S_IWOTH)) == 0;
}

// A real folder (not a link) that is private.
bool IsPrivateFolderAt(const WString& folder) {
    struct stat info {};
    return lstat(ToPosixPath(folder).c_str(), &info) == 0 && S_ISDIR(info.st_mode) && IsPrivate(info);
}

}  // namespace

CodeFile::CodeFile(WStringView windowsPath) : path_(windowsPath) {
    const int descriptor = open(ToPosixPath(windowsPath).c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC);
    if (descriptor < 0) return;
    struct stat info {};
    if (fstat(descriptor, &info) != 0 || !S_ISREG(info.st_mode)) {
        close(descriptor);
        return;
    }
    descriptor_ = descriptor;
}

CodeFile::~CodeFile() {
    if (descriptor_ >= 0) close(descriptor_);
}

CodeFile::CodeFile(CodeFile&& other) noexcept : descriptor_(other.descriptor_), path_(std::move(other.path_)) {
    other.descriptor_ = -1;
}

CodeFile& CodeFile::operator=(CodeFile&& other) noexcept {
    if (this != &other) {
        if (descriptor_ >= 0) close(descriptor_);
        descriptor_ = other.descriptor_;
        path_ = std::move(other.path_);
        other.descriptor_ = -1;
    }
    return *this;
}

StartKind StartKindOf(const CodeFile& file) { return file.valid() ? StartKind::Program : StartKind::None; }

bool IsPrivateBelow(WStringView root, const CodeFile& file) {
    if (!file.valid()) return false;
    const std::optional<std::vector<WString>> folders = FoldersBelow(root, file.path());
    if (!folders) return false;
    for (const WString& folder : *folders)
        if (!IsPrivateFolderAt(folder)) return false;
    struct stat info {};
    return fstat(file.descriptor(), &info) == 0 && S_ISREG(info.st_mode) && IsPrivate(info);
}

bool IsFolderPrivate(WStringView folder) { return IsPrivateFolderAt(WString(folder)); }

}  // namespace halvex
