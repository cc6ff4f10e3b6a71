/*
 * Creates folder trees with std::filesystem and translates the outcome into the Windows error
 * numbers callers expect. The private form builds on the plain one and then sets the mode of the
 * last folder.
 */
#include "platform/directory.h"

#include <cerrno>
#include <filesystem>
#include <system_error>

#include "platform/path.h"

namespace halvex {

int CreateDirectoryTree(WStringView windowsPath) {
    if (windowsPath.empty()) return kErrorPathNotFound;
    // 259 characters is the Windows MAX_PATH of 260 less the closing null.
    if (windowsPath.size() > 259) return kErrorFilenameExcedRange;
    std::filesystem::path path = FileSystemPath(windowsPath);
    std::error_code ec;
    if (std::filesystem::is_directory(path, ec)) return kErrorAlreadyExists;
    if (std::filesystem::create_directories(path, ec)) return kErrorSuccess;
    // False without an error means nothing was created, as when another process made the folder
    // after the first test.
    if (!ec && std::filesystem::is_directory(path, ec)) return kErrorAlreadyExists;
    if (ec == std::errc::permission_denied || ec == std::errc::read_only_file_system) return kErrorAccessDenied;
    if (std::filesystem::exists(path, ec)) return kErrorAlreadyExists;  // a file of that name
    return kErrorPathNotFound;
}

int CreatePrivateDirectoryTree(WStringView windowsPath) {
    const int result = CreateDirectoryTree(windowsPath);
    if (result != kErrorSuccess) return result;
    using std::filesystem::perms;
    std::error_code ec;
    std::filesystem::permissions(FileSystemPath(windowsPath),
                                 perms::owner_all | perms::group_read | perms::group_exec | perms::others_read |
                                     perms::others_exec,
                                 ec);
    // On failure the new folder stays in place although 5 is returned.
    return ec ? kErrorAccessDenied : kErrorSuccess;
}

}  // namespace halvex
