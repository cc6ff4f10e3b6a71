// Builds a plug-in's package folder: every file packed as "NAME.acm" in its relative
// folder, the signatures of the files that are run or registered, and "Update.ini".
#pragma once

#include <filesystem>
#include <string>
#include <vector>

#include "tools/pack_minisign.h"
#include "tools/pack_source.h"

namespace halvex {

// Writes the package folder out/key from `files` (CollectPackFiles); `signKey` signs the
// files marked for signing (null when nothing is signed). The folder appears only when
// everything was written. False with `error` set.
bool BuildPackage(const std::filesystem::path& out, const std::string& key, const std::vector<PackFile>& files,
                  const MinisignSecretKey* signKey, std::string& error);

}  // namespace halvex
