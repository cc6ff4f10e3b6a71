/*
 * Checks minisign signatures with libsodium. VerifySignedData parses the signature, picks the
 * trusted keys with its key id, compares the file name it was made for, and only then tries the
 * keys on the data or its hash.
 */
#include "platform/signed_data.h"

#include <filesystem>
#include <optional>
#include <vector>

#include "platform/minisign_posix.h"
#include "platform/settings.h"

namespace halvex {

// Only the marker's presence as a regular file counts, not its contents; an error while looking
// gives false.
bool SignedDataRequired() {
    std::error_code ec;
    return std::filesystem::is_regular_file(
        std::filesystem::path(settings::TrustedKeysFolder()) / Utf16ToUtf8(kSignedDataMarker), ec);
}

TrustResult VerifySignedData(std::string_view data, std::string_view signature, std::string_view fileName) {
    using namespace minisign;
    // Repeated calls are harmless: sodium_init returns 1 once the library is set up, and only a
    // negative value is a failure.
    if (sodium_init() < 0) return TrustResult::BadSignature;
    if (signature.empty()) return TrustResult::NoSignature;
    if (signature.size() > kMaxSignatureBytes) return TrustResult::Malformed;
    const std::optional<Signature> sig = ParseSignature(signature);
    if (!sig) return TrustResult::Malformed;
    const std::vector<PublicKey> keys = TrustedKeysWithId(sig->keyId);
    if (keys.empty()) return TrustResult::UnknownKey;
    const std::optional<std::string_view> signedName = FileField(sig->trustedComment);
    // A signature that names no file is refused just like one naming another.
    if (!signedName || !EqualsIgnoringAsciiCase(*signedName, fileName)) return TrustResult::WrongFile;
    std::vector<unsigned char> message;
    if (sig->prehashed) {
        message.resize(crypto_generichash_BYTES_MAX);
        crypto_generichash(message.data(), message.size(), reinterpret_cast<const unsigned char*>(data.data()),
                           data.size(), nullptr, 0);
    } else {
        message.assign(data.begin(), data.end());
    }
    // Several keys can share an id, so one match is enough.
    for (const PublicKey& key : keys)
        if (Verifies(*sig, key, message)) return TrustResult::Trusted;
    return TrustResult::BadSignature;
}

}  // namespace halvex
