// The code-signature check on arbitrary key and signature files. The input is the
// trusted public-key file, a NUL byte, then the ".minisig" file of a fixed program
// file; without a NUL byte the whole input is the signature file and no key is trusted.
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <filesystem>

#include "fuzz/fuzz_support.h"
#include "platform/code_signature.h"
#include "platform/path.h"

namespace {

// The file the seed signatures sign (minisign -S over exactly these bytes).
constexpr char kProgram[] = "#!/bin/sh\necho signed setup program\n";

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string& folder = halvex::fuzz::TempFolder();
    static const std::string program = [&] {
        const std::string path = folder + "/setup.sh";
        halvex::fuzz::WriteFile(path, reinterpret_cast<const std::uint8_t*>(kProgram), std::strlen(kProgram));
        return path;
    }();
    const std::string key = folder + "/trusted-keys/fuzz.pub";

    const void* nul = size == 0 ? nullptr : std::memchr(data, 0, size);
    const std::size_t keyBytes = nul == nullptr ? 0 : static_cast<const std::uint8_t*>(nul) - data;
    const std::size_t signatureStart = nul == nullptr ? 0 : keyBytes + 1;
    std::error_code ec;
    if (nul == nullptr) std::filesystem::remove(key, ec);
    else halvex::fuzz::WriteFile(key, data, keyBytes);
    halvex::fuzz::WriteFile(program + ".minisig", data + signatureStart, size - signatureStart);

    const halvex::TrustResult result = halvex::VerifyCodeSignature(halvex::FromPosixPath(program));
    if (result == halvex::TrustResult::NoSignature || result == halvex::TrustResult::Unreadable) __builtin_trap();
    if (nul == nullptr && result != halvex::TrustResult::Malformed && result != halvex::TrustResult::UnknownKey)
        __builtin_trap();
    return 0;
}
