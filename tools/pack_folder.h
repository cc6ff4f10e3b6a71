// A package folder that appears whole or not at all: everything is written into a
// hidden temporary folder beside the final one, which Commit renames into place.
#pragma once

#include <filesystem>
#include <string>

namespace halvex {

class PackageFolder {
public:
    PackageFolder() = default;
    ~PackageFolder();  // removes the temporary folder unless committed
    PackageFolder(const PackageFolder&) = delete;
    PackageFolder& operator=(const PackageFolder&) = delete;

    // Makes `out` (with its parents) when missing and the temporary folder
    // "out/.KEY.partial-N" in it. False with `error` set.
    bool Create(const std::filesystem::path& out, const std::string& key, std::string& error);

    // Where the package is written until Commit.
    const std::filesystem::path& path() const { return staging_; }
    // The package folder's final place, out/KEY.
    const std::filesystem::path& finalPath() const { return final_; }

    // Puts the temporary folder at out/KEY; an older folder there is replaced (it is
    // put back when the rename fails). False with `error` set.
    bool Commit(std::string& error);

private:
    std::filesystem::path staging_;
    std::filesystem::path final_;
};

}  // namespace halvex
