// CreateFileW on a program or COM server that is about to be checked and then started or
// registered: the file is opened once and held open until it has been started, so that
// what is checked is what runs.
//
// Here the file is opened read-only without following a link (O_NOFOLLOW) and is not
// inherited by started programs (O_CLOEXEC). Its signature is checked through the open
// descriptor, and a program is started from that descriptor (ShellExecuteExW with
// `image`), so a file renamed into the path's place after the check is never the one that
// runs. (The Windows form opens without write or delete sharing, which keeps the path on
// the checked file until the handle is closed.)
#pragma once

#include "platform/text.h"

namespace halvex {

class CodeFile {
public:
    CodeFile() = default;
    // Opens the file at `windowsPath`; not valid when it cannot be opened, is a link or
    // is not a regular file.
    explicit CodeFile(WStringView windowsPath);
    ~CodeFile();
    CodeFile(CodeFile&& other) noexcept;
    CodeFile& operator=(CodeFile&& other) noexcept;
    CodeFile(const CodeFile&) = delete;
    CodeFile& operator=(const CodeFile&) = delete;

    bool valid() const { return descriptor_ >= 0; }
    // The open file (a descriptor here).
    int descriptor() const { return descriptor_; }
    // The path it was opened at.
    const WString& path() const { return path_; }
    // The part of the path after its last "\".
    WString FileName() const;

private:
    int descriptor_ = -1;
    WString path_;
};

// True when nobody but the current user can change or replace the open file by its path
// below `root`: the file and every folder between `root` and it (`root` itself not) is
// neither a link nor owned by another user nor writable by its group or others. False when
// the file's path does not lie below `root`.
bool IsPrivateBelow(WStringView root, const CodeFile& file);

}  // namespace halvex
