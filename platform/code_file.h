// CreateFileW on a program or COM server that is about to be checked and then started or
// registered: the file is opened once and held open until it has been started, so that
// what is checked is what runs.
//
// Here the file is opened read-only without following a link (O_NOFOLLOW) and is not
// inherited by started programs (O_CLOEXEC). Its signature is checked through the open
// descriptor, and a program is started from that descriptor (ShellExecuteExW with
// `image`), so a file renamed into the path's place after the check is never the one that
// runs.
//
// The Windows form opens the file with CreateFileW for reading, sharing it for reading
// only (no write or delete sharing) and without following a reparse point: while the
// handle is open nobody can change, rename, delete or replace the file, so its path names
// the checked bytes until the program or registration has started from it. The handle is
// not inherited by started programs.
#pragma once

#include <cstdint>
#include <optional>
#include <vector>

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

#ifdef _WIN32
    bool valid() const { return handle_ != nullptr; }
    // The open file (a HANDLE).
    void* handle() const { return handle_; }
    // Reads `size` bytes at `offset` without moving the file pointer; false unless all
    // of them were read.
    bool ReadAt(std::uint64_t offset, void* into, std::uint32_t size) const;
    // The file's size in bytes.
    std::optional<std::uint64_t> Size() const;
#else
    bool valid() const { return descriptor_ >= 0; }
    // The open file (a descriptor here).
    int descriptor() const { return descriptor_; }
#endif
    // The path it was opened at.
    const WString& path() const { return path_; }
    // The part of the path after its last "\".
    WString FileName() const;

private:
#ifdef _WIN32
    void* handle_ = nullptr;  // none when not open (never INVALID_HANDLE_VALUE)
#else
    int descriptor_ = -1;
#endif
    WString path_;
};

// How a verified file may be started. The Windows shell would start any other file by
// its name's association (a ".cmd" by the command interpreter, an ".hta" or ".js" by a
// script host), whatever its signature covers, so the Windows form starts only a PE
// program (an image that is neither a DLL nor a driver) with an ".exe" name, and hands a
// file with an ".msi" name to the system folder's msiexec.exe; anything else is None.
// The Linux form starts every file itself from the open descriptor (no association
// decides what reads it): always Program.
enum class StartKind { Program, WindowsInstaller, None };
StartKind StartKindOf(const CodeFile& file);

// True when nobody but the current user can change or replace the open file by its path
// below `root`: the file and every folder between `root` and it (`root` itself not) is
// neither a link nor owned by another user nor writable by its group or others. False when
// the file's path does not lie below `root`.
// On Windows a link is a reparse point (a junction or symbolic link), and a file or
// folder counts as changeable by others when its owner, or a user or group its access
// list allows to write, delete or change its permissions, is anyone but the current user,
// the local system, the administrators or the system's installer service.
bool IsPrivateBelow(WStringView root, const CodeFile& file);

// True when `folder` is a real folder (not a link) that nobody but the current user can
// change by the same rule: how the install root is judged, since a root others may
// change lets them replace what lies below it.
bool IsFolderPrivate(WStringView folder);

// The folders between `root` and the file at `path` (`root` itself not), each as a full
// path, outermost first. Nullopt when `path` does not lie below `root` (compared without
// regard to ASCII case) or a step of it below `root` is empty, "." or "..", which could
// lead out of the root.
std::optional<std::vector<WString>> FoldersBelow(WStringView root, WStringView path);

}  // namespace halvex
