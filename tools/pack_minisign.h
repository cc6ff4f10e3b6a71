// Detached minisign signatures ("FILE.minisig"), the form the installer's code-signature
// check trusts: Ed25519 over the BLAKE2b-512 hash of the file (algorithm "ED"), with a
// trusted comment and its global signature, written as minisign writes them.
#pragma once

#include <array>
#include <cstdint>
#include <ctime>
#include <filesystem>
#include <string>

namespace halvex {

struct MinisignSecretKey {
    std::array<unsigned char, 8> keyId{};
    std::array<unsigned char, 64> secretKey{};  // libsodium form: seed, then public key
};

// Reads an unencrypted minisign secret-key file ("minisign -G -W"). False with `error`
// set when the file is unreadable, not in minisign form, encrypted with a password, or
// its secret and public halves do not match.
bool LoadMinisignSecretKey(const std::filesystem::path& path, MinisignSecretKey& key, std::string& error);

// Writes `signaturePath` for `file`: the untrusted comment, the signature, the trusted
// comment "timestamp:T\tfile:NAME\thashed" (NAME = the file's own name) and the global
// signature over signature + trusted comment. False with `error` set.
bool WriteMinisignSignature(const MinisignSecretKey& key, const std::filesystem::path& file,
                            const std::filesystem::path& signaturePath, std::string& error,
                            std::time_t timestamp = std::time(nullptr));

}  // namespace halvex
