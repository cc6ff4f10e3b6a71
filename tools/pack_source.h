// The files of a plug-in's source folder, checked against what the manifest and the
// install target can carry, with the install action of each.
#pragma once

#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

#include "platform/text.h"
#include "tools/pack_options.h"

namespace halvex {

struct PackFile {
    std::filesystem::path sourcePath;    // the file itself, inside the source folder
    std::filesystem::path relativePath;  // below the source folder (and the package folder)
    WString relativeDir;                 // "bin\" form with its trailing "\"; empty at the top
    WString fileName;
    std::uintmax_t length = 0;
    bool registerFlag = false;
    bool runFlag = false;
    bool system32Flag = false;
    bool sign = false;                   // a FILE.minisig task goes with it
    WString parameters;                  // of the run action
};

// Checks a plug-in key or one path component: not empty, not "." or "..", valid UTF-8
// that code page 936 can carry, none of the characters that the manifest, a URL or a
// Windows file name cannot hold, and no macro that the manifest expands in its path
// lines. False with `error` set.
bool CheckPackName(const std::string& name, std::string& error);

// Lists every file below options.source (sorted by relative path) and marks the files
// that --register, --run and --system32 name. False with `error` set on the first
// problem: a missing source folder, a name or run parameters the manifest cannot carry,
// a path outside the source folder, a file named twice in conflicting ways, a file the
// 32-bit sizes of the manifest cannot carry.
bool CollectPackFiles(const PackOptions& options, std::vector<PackFile>& files, std::string& error);

}  // namespace halvex
