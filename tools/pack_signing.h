// What halvex-pack signs the manifest and the catalogue with, and the header a signed
// manifest carries (engine/signed_manifest.h): a minisign key for the Linux form, a
// certificate with its key for the Windows form's CMS signature, or both.
#pragma once

#include <cstdint>
#include <filesystem>
#include <string>

#include "tools/pack_cms.h"
#include "tools/pack_minisign.h"

namespace halvex {

struct PackSigning {
    const MinisignSecretKey* minisign = nullptr;
    const CmsSigningKey* cms = nullptr;
    std::uint64_t serial = 0;
    std::string expires;  // "YYYY-MM-DDTHH:MM:SSZ"

    bool Signs() const { return minisign != nullptr || cms != nullptr; }
};

// Writes FILE.minisig and FILE.p7s beside `file`, each when its key is given. False with
// `error` set.
bool SignDataFile(const PackSigning& signing, const std::filesystem::path& file, std::string& error);

}  // namespace halvex
