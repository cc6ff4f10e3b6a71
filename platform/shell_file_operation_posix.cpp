/*
 * Copies, deletes and renames files for callers that pass Windows paths. Each entry point turns
 * its paths into host paths with FileSystemPath and works through std::filesystem calls that
 * report into an error_code. SHFileOperationW hands over to Copy or Delete, which answer with
 * numeric results, while DeleteFileW and MoveFileExW make their own checks and return only success
 * or failure.
 */
#include "platform/shell_file_operation.h"

#include <algorithm>
#include <filesystem>
#include <iterator>
#include <system_error>

#include "platform/directory.h"
#include "platform/path.h"

namespace halvex {
namespace {

// Errors outside these two groups, such as a full disk, come back as the general
// kFileOperationFailed.
int ErrorOf(const std::error_code& ec) {
    if (ec == std::errc::no_such_file_or_directory) return kErrorFileNotFound;
    if (ec == std::errc::permission_denied || ec == std::errc::operation_not_permitted ||
        ec == std::errc::read_only_file_system)
        return kErrorAccessDenied;
    return kFileOperationFailed;
}

// Whether `inner` is `outer` or lies below it, both with their links resolved.
bool IsWithin(const std::filesystem::path& inner, const std::filesystem::path& outer) {
    std::error_code ec;
    // The weak form is needed because a copy's destination may not exist yet.
    const std::filesystem::path a = std::filesystem::weakly_canonical(inner, ec);
    if (ec) return false;
    const std::filesystem::path b = std::filesystem::weakly_canonical(outer, ec);
    if (ec) return false;
    // Compares whole path elements, not characters: /a/b/c lies within /a/b because all of /a/b is
    // matched, but /a/bc does not.
    auto [at, _] = std::mismatch(b.begin(), b.end(), a.begin(), a.end());
    // weakly_canonical keeps a trailing separator as an empty last element.
    return at == b.end() || (at->empty() && std::next(at) == b.end());
}

int Copy(const std::filesystem::path& from, std::filesystem::path to) {
    std::error_code ec;
    std::filesystem::file_status source = std::filesystem::status(from, ec);
    if (!std::filesystem::exists(source)) return kErrorFileNotFound;
    // Copying x.txt to an existing folder /d means /d/x.txt. This comes first so that the checks
    // below see the final destination.
    if (std::filesystem::is_directory(to, ec)) to /= from.filename();
    // A folder copied into itself would copy its own copy again, without end.
    if (std::filesystem::is_directory(source) && IsWithin(to, from)) return kDeDestSubtree;
    // False for a destination that does not exist yet; an error left in ec does no harm, as later
    // calls set it afresh.
    if (!std::filesystem::is_directory(source) && std::filesystem::equivalent(from, to, ec)) return kDeSameFile;
    if (to.has_parent_path()) {
        std::filesystem::create_directories(to.parent_path(), ec);
        if (ec) return ErrorOf(ec);
    }
    if (std::filesystem::is_directory(source))
        std::filesystem::copy(from, to,
                              std::filesystem::copy_options::recursive | std::filesystem::copy_options::overwrite_existing,
                              ec);
    else
        std::filesystem::copy_file(from, to, std::filesystem::copy_options::overwrite_existing, ec);
    return ec ? ErrorOf(ec) : kErrorSuccess;
}

int Delete(const std::filesystem::path& from) {
    std::error_code ec;
    // The link itself is looked at, so a dangling link still counts as present and is removed
    // without touching its target.
    if (!std::filesystem::exists(std::filesystem::symlink_status(from, ec))) return kErrorFileNotFound;
    std::filesystem::remove_all(from, ec);
    return ec ? ErrorOf(ec) : kErrorSuccess;
}

}  // namespace

int SHFileOperationW(uint32_t func, WStringView from, WStringView to, uint32_t /*flags*/) {
    if (from.empty()) return kErrorFileNotFound;
    switch (func) {
    case kFoCopy:
        if (to.empty()) return kFileOperationFailed;
        return Copy(FileSystemPath(from), FileSystemPath(to));
    case kFoDelete: return Delete(FileSystemPath(from));
    default: return kFileOperationFailed;
    }
}

bool DeleteFileW(WStringView windowsPath) {
    std::filesystem::path path = FileSystemPath(windowsPath);
    std::error_code ec;
    std::filesystem::file_status status = std::filesystem::symlink_status(path, ec);
    // A link to a folder is not a directory by symlink_status, so it passes and is removed as a
    // link.
    if (ec || !std::filesystem::exists(status) || std::filesystem::is_directory(status)) return false;
    return std::filesystem::remove(path, ec) && !ec;
}

bool MoveFileExW(WStringView from, WStringView to, uint32_t flags) {
    const std::filesystem::path source = FileSystemPath(from);
    const std::filesystem::path target = FileSystemPath(to);
    std::error_code ec;
    std::filesystem::file_status status = std::filesystem::symlink_status(target, ec);
    // rename would replace an existing file unasked, so the flag has to be honoured here. An
    // existing folder is refused even with the flag.
    if (std::filesystem::exists(status) && (!(flags & kMovefileReplaceExisting) || std::filesystem::is_directory(status)))
        return false;
    std::filesystem::rename(source, target, ec);
    return !ec;
}

}  // namespace halvex
