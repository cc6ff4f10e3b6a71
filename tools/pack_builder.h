// Builds a plug-in's package folder: every file packed as "NAME.acm" in its relative
// folder, the signatures of the files that are run or registered, and "Update.ini".
#pragma once

#include <filesystem>
#include <string>
#include <vector>

#include "tools/pack_signing.h"
#include "tools/pack_source.h"

namespace halvex {

// Writes the package folder out/key from `files` (CollectPackFiles). The minisign key of
// `signing` signs the files marked for signing; with any key the manifest gets its
// header and a sha256 per task, and is signed beside it ("Update.ini.minisig",
// "Update.ini.p7s"). The folder appears only when everything was written. False with
// `error` set.
bool BuildPackage(const std::filesystem::path& out, const std::string& key, const std::vector<PackFile>& files,
                  const PackSigning& signing, std::string& error);

}  // namespace halvex
