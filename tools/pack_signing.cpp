#include "tools/pack_signing.h"

namespace halvex {

bool SignDataFile(const PackSigning& signing, const std::filesystem::path& file, std::string& error) {
    std::filesystem::path minisig = file;
    minisig += ".minisig";
    std::filesystem::path p7s = file;
    p7s += ".p7s";
    return (signing.minisign == nullptr || WriteMinisignSignature(*signing.minisign, file, minisig, error)) &&
           (signing.cms == nullptr || signing.cms->Sign(file, p7s, error));
}

}  // namespace halvex
