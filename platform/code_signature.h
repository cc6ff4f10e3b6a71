// WinVerifyTrust (Authenticode policy, no user interface): the code-signature check a
// file must pass before it is run or registered.
//
// Here a file is trusted when "FILE.minisig" beside it is a valid minisign signature
// (Ed25519, legacy or prehashed with BLAKE2b-512) by one of the public keys in the
// folder HALVEX_TRUSTED_KEYS (minisign public-key files; other files are passed over).
// Both the signature of the file and the global signature over the trusted comment
// must verify.
#pragma once

#include "platform/text.h"

namespace halvex {

enum class TrustResult {
    Trusted,
    NoSignature,     // no "FILE.minisig" beside the file
    Malformed,       // the signature file is not in minisign form
    UnknownKey,      // no trusted key has the signature's key id
    BadSignature,    // the signature does not verify (changed file or comment, wrong key)
    Unreadable,      // the file itself cannot be read
};

// Checks the file at `windowsPath` against the trusted keys.
TrustResult VerifyCodeSignature(WStringView windowsPath);

inline bool IsCodeTrusted(WStringView windowsPath) {
    return VerifyCodeSignature(windowsPath) == TrustResult::Trusted;
}

}  // namespace halvex
