// The minisign signature format shared by the Linux checks of code (code_signature) and
// of signed data (signed_data): decoding signature and public-key files, the trusted
// keys of HALVEX_TRUSTED_KEYS, and the verification of both signatures.
#pragma once

#include <sodium.h>

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace halvex::minisign {

inline constexpr std::size_t kKeyIdBytes = 8;

using KeyId = std::array<unsigned char, kKeyIdBytes>;

struct PublicKey {
    KeyId keyId;
    std::array<unsigned char, crypto_sign_PUBLICKEYBYTES> key;
};

// The decoded minisign signature file.
struct Signature {
    bool prehashed = false;  // algorithm "ED": the signed message is BLAKE2b-512 of the file
    KeyId keyId;
    std::array<unsigned char, crypto_sign_BYTES> signature;
    std::string trustedComment;
    std::array<unsigned char, crypto_sign_BYTES> globalSignature;
};

// A minisign signature file: untrusted comment, base64 of algorithm + key id +
// signature, "trusted comment: ...", base64 of the global signature; nullopt otherwise.
std::optional<Signature> ParseSignature(std::string_view text);

// The trusted keys with the given key id, from every key file of the folder.
std::vector<PublicKey> TrustedKeysWithId(const KeyId& keyId);

// The NAME of the single "file:NAME" field of a trusted comment (fields are separated
// by tabs); nullopt when there is none or more than one.
std::optional<std::string_view> FileField(std::string_view comment);

bool EqualsIgnoringAsciiCase(std::string_view a, std::string_view b);

// Both the signature over `message` and the global one over signature + trusted comment.
bool Verifies(const Signature& sig, const PublicKey& key, const std::vector<unsigned char>& message);

}  // namespace halvex::minisign
