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

WString CodeFile::FileName() const {
    const std::size_t slash = path_.rfind(u'\\');
    return slash == WString::npos ? path_ : path_.substr(slash + 1);
}

bool IsPrivateBelow(WStringView root, const CodeFile& file) {
    if (!file.valid()) return false;
    WString prefix(root);
    if (prefix.empty() || prefix.back() != u'\\') prefix += u'\\';
    const WString& path = file.path();
    if (path.size() <= prefix.size() || ToUpperAscii(path.substr(0, prefix.size())) != ToUpperAscii(prefix))
        return false;
    // Each folder below the root, then the file through its descriptor. A "." or ".."
    // step could lead out of the root, so none is taken.
    std::size_t start = prefix.size();
    for (std::size_t slash = path.find(u'\\', start); slash != WString::npos;
         start = slash + 1, slash = path.find(u'\\', start)) {
        const WStringView step = WStringView(path).substr(start, slash - start);
        if (step.empty() || step == u"." || step == u"..") return false;
        struct stat info {};
        if (lstat(ToPosixPath(path.substr(0, slash)).c_str(), &info) != 0 || !S_ISDIR(info.st_mode) ||
            !IsPrivate(info))
            return false;
    }
    const WStringView name = WStringView(path).substr(start);
    if (name == u"." || name == u"..") return false;
    struct stat info {};
    return fstat(file.descriptor(), &info) == 0 && S_ISREG(info.st_mode) && IsPrivate(info);
}

}  // namespace halvex
