/*
 * Builds a folder under a temporary name and swaps it into place with renames. The calls go in
 * order: Create, writing below path(), then Commit. `staging_` is the state they share: while it
 * is set, the destructor deletes that folder, so leaving early at any point cleans up.
 */
#include "tools/pack_folder.h"

#include <random>
#include <system_error>

namespace halvex {
namespace fs = std::filesystem;
namespace {

// Makes a new, empty folder "base.suffix-N" beside nothing of that name.
bool MakeUniqueFolder(const fs::path& parent, const std::string& name, fs::path& made) {
    std::random_device random;
    for (int attempt = 0; attempt < 100; ++attempt) {
        fs::path candidate = parent / (name + "-" + std::to_string(random()));
        std::error_code ec;
        // False without an error code means the folder already exists, so another number is tried;
        // an error code means that further tries would not help.
        if (fs::create_directory(candidate, ec)) {
            made = candidate;
            return true;
        }
        if (ec) return false;
    }
    return false;
}

}  // namespace

PackageFolder::~PackageFolder() {
    std::error_code ec;
    if (!staging_.empty()) fs::remove_all(staging_, ec);
}

bool PackageFolder::Create(const fs::path& out, const std::string& key, std::string& error) {
    std::error_code ec;
    fs::create_directories(out, ec);
    if (ec || !fs::is_directory(out)) {
        error = "the output folder \"" + out.string() + "\" cannot be made";
        return false;
    }
    final_ = out / key;
    if (!MakeUniqueFolder(out, "." + key + ".partial", staging_)) {
        error = "no temporary folder can be made in \"" + out.string() + "\"";
        return false;
    }
    return true;
}

bool PackageFolder::Commit(std::string& error) {
    std::error_code ec;
    fs::path old;
    // symlink_status looks at the link itself, so a link whose target is gone also counts as
    // present and is moved aside.
    if (fs::exists(fs::symlink_status(final_, ec))) {
        // Renaming a folder onto an empty folder replaces it.
        if (!MakeUniqueFolder(final_.parent_path(), "." + final_.filename().string() + ".old", old)) {
            error = "no temporary folder can be made beside \"" + final_.string() + "\"";
            return false;
        }
        fs::rename(final_, old, ec);
        if (ec) {
            // `old` is still the empty folder made above, so plain remove is enough.
            fs::remove(old, ec);
            error = "the older package folder \"" + final_.string() + "\" cannot be moved aside";
            return false;
        }
    }
    fs::rename(staging_, final_, ec);
    if (ec) {
        error = "the package folder \"" + final_.string() + "\" cannot be put in place: " + ec.message();
        std::error_code ignored;
        // Puts the earlier package back. `staging_` stays set, so the destructor removes the new
        // one.
        if (!old.empty()) fs::rename(old, final_, ignored);
        return false;
    }
    // The folder now has its final name; clearing the path stops the destructor from acting on it.
    // Failing to delete the older folder afterwards does not undo the success.
    staging_.clear();
    if (!old.empty()) fs::remove_all(old, ec);
    return true;
}

}  // namespace halvex
