// A new file written below a folder without following any symbolic link planted below
// it. Every folder on the way down from the root is opened with openat(O_NOFOLLOW |
// O_DIRECTORY) (a missing one is made on the way); the file is written under a new
// hidden name of its own (O_CREAT | O_EXCL | O_NOFOLLOW) and only then renamed onto its
// own name in the same folder, which replaces the entry there without following it.
//
// A partial file left by a write that never ended (the process was killed) is removed by
// the next write into its folder: only a plain file whose name has the pattern of these
// names exactly, and none that this process is still writing.
//
// On Windows a link is a reparse point (symbolic link, junction, mount point). Each
// folder on the way is opened as itself (FILE_FLAG_OPEN_REPARSE_POINT), refused when it
// is a reparse point, and held open without delete sharing until the file is done, so
// no folder on the way can be renamed or replaced by a link meanwhile; the file is made
// with CREATE_NEW and moved onto its name with MoveFileExW, which replaces a link there
// rather than following it.
#pragma once

#include <cstddef>
#include <cstdio>
#include <string>
#include <string_view>
#include <vector>

#include "platform/text.h"

namespace halvex {

// Opens the existing or new file `path` below `root` with open(2) `flags` (O_NOFOLLOW
// and O_CLOEXEC added), its folder reached as above but none made. -1 when it cannot.
// On Windows the result is a C runtime descriptor; O_RDONLY, O_WRONLY, O_RDWR,
// O_APPEND, O_CREAT, O_EXCL and O_TRUNC are understood and `mode` is not used.
int OpenFileBeneath(WStringView root, WStringView path, int flags, unsigned mode);

// OpenFileBeneath for reading, as a C stream ("rb"); null when it cannot.
std::FILE* OpenReadBeneath(WStringView root, WStringView path);

// The folder `path` below `root`, with every missing folder on the way made; true when
// it is a folder at the end, reached without a link.
bool CreateFolderBeneath(WStringView root, WStringView path);

// Deletes the file `path` below `root`; a link there is deleted itself. False for a
// folder, a missing file, or a link on the way.
bool DeleteFileBeneath(WStringView root, WStringView path);

// Removes `path` below `root` with everything below it. Nothing is followed: a link
// (on Windows any reparse point) is removed itself, never what it names. True when
// nothing is left at `path`.
bool RemoveTreeBeneath(WStringView root, WStringView path);

// The names of the partial files: a dot, "halvex", a mark, 16 lower-case hexadecimal
// digits and ".partial". Shared by the two forms; each keeps its own mark.
namespace partial {
// A new random name.
std::string NewName(char mark);
// True when `name` has the pattern exactly and no FileBeneath of this process writes it.
bool IsLeftBehind(std::string_view name, char mark);
// The file of `name` is being written / no longer is.
void Started(const std::string& name);
void Ended(const std::string& name);
}  // namespace partial

class FileBeneath {
public:
    FileBeneath() = default;
    // An unfinished file is removed.
    ~FileBeneath();
    FileBeneath(const FileBeneath&) = delete;
    FileBeneath& operator=(const FileBeneath&) = delete;

    // Starts the file `path` (a Windows path) below `root`. The root itself is taken as
    // it is; false when `path` does not lie below it, names "." or "..", passes a link
    // or anything that is not a folder, or when a folder or the file cannot be made.
    bool Create(WStringView root, WStringView path);
    // Gives the file the mode bits `mode` (chmod); on Windows, whose files have none,
    // nothing happens and the result is true.
    bool SetMode(unsigned mode);
    // Appends all of `data`; false on a short or failed write.
    bool Write(const char* data, std::size_t size);
    // Closes the file and renames it onto its own name. False when that fails; the
    // written file is then removed and whatever stood at the name stays.
    bool Commit();

    // The name the file is written under until Commit: a dot, then a ":" (which no
    // Windows file name holds, so no task's file can have it) and a random part. On
    // Windows, where a ":" names a stream of a file, a "~" stands in its place; the file
    // is made exclusively there, so even a task's file of that name is never written.
    const std::string& TemporaryName() const { return temporary_; }

private:
    void Discard();
#ifdef _WIN32
    std::vector<void*> folders_;  // HANDLEs from the root down, held until done
    void* file_ = nullptr;
    WString folder_;              // the path of the last of them
    WString name_;
#else
    int folder_ = -1;
    int file_ = -1;
    std::string name_;
#endif
    std::string temporary_;
};

}  // namespace halvex
