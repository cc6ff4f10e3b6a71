// WinVerifyTrust (Authenticode policy, no user interface): the code-signature check a
// file must pass before it is run or registered.
//
// Here a file is trusted when "FILE.minisig" beside it is a valid minisign signature
// (Ed25519, legacy or prehashed with BLAKE2b-512) by one of the public keys in the
// folder HALVEX_TRUSTED_KEYS (minisign public-key files; other files are passed over).
// Both the signature of the file and the global signature over the trusted comment
// must verify, and the trusted comment must name the checked file: it carries the field
// "file:NAME" (minisign and halvex-pack write it), NAME equal to the file's name without
// regard to ASCII case, as Windows compares names. So a signature speaks for one file
// name, and another plug-in's signed program or an old one under a new name is refused.
//
// A legacy signature covers the file's bytes themselves, which must then be held in
// memory: it is refused on a file larger than kMaxLegacySignedBytes without reading the
// file. Prehashed signatures are checked while streaming, on files of any size.
//
// The Windows form checks the file's Authenticode signature with WinVerifyTrust (the
// generic verify action, no user interface) through the open handle, then the signer
// against "trusted-publishers.txt" beside the program (platform/authenticode_trust.h):
// when that list is there, a signer the system trusts is still refused unless its
// certificate is listed. Revocation is checked on the whole chain from what the system
// already holds (no download): a certificate the system knows to be revoked is refused,
// while a status nobody can learn offline does not refuse the file, which is then judged
// without it. There the results mean: NoSignature, the file carries no signature;
// UnknownKey, the system does not trust the signer or the list does not name it;
// Malformed, the list is there but unreadable or holds a line that is no thumbprint;
// BadSignature, the bytes do not match their signature; WrongFile and TooLarge do not
// occur.
#pragma once

#include <cstdint>

#include "platform/code_file.h"
#include "platform/text.h"

namespace halvex {

enum class TrustResult {
    Trusted,
    NoSignature,     // no "FILE.minisig" beside the file
    Malformed,       // the signature file is not in minisign form
    UnknownKey,      // no trusted key has the signature's key id (Windows: signer not trusted)
    BadSignature,    // the signature does not verify (changed file or comment, wrong key)
    Unreadable,      // the file itself cannot be read (or is a link)
    WrongFile,       // the trusted comment names another file, or none
    TooLarge,        // a legacy signature on a file above kMaxLegacySignedBytes
};

inline constexpr std::uint64_t kMaxLegacySignedBytes = 64ull * 1024 * 1024;

// Checks the open file, through its descriptor, against the trusted keys; its signature
// file is the one beside the path it was opened at (also opened without following a link).
TrustResult VerifyCodeSignature(const CodeFile& file);

#ifdef _WIN32
// Checks the open file against the publisher list at `publishersFile`; without a file
// there, Authenticode alone decides. The one-argument form takes the list beside the
// running program.
TrustResult VerifyCodeSignature(const CodeFile& file, WStringView publishersFile);
#endif

// Checks a file unpacked away from its place before it is copied to `installedPath`,
// so that a file the check there would refuse never replaces anything. Here its signature
// is the "FILE.minisig" unpacked beside it or, when none came with it (an unchanged
// signature is not fetched again), the one installed beside `installedPath`: the one the
// file meets there. The Windows form reads the signature inside the file, as
// VerifyCodeSignature does, and does not use `installedPath`.
TrustResult VerifyUnpackedCodeSignature(const CodeFile& file, WStringView installedPath);

// Opens the file at `windowsPath` and checks it.
TrustResult VerifyCodeSignature(WStringView windowsPath);

inline bool IsCodeTrusted(WStringView windowsPath) {
    return VerifyCodeSignature(windowsPath) == TrustResult::Trusted;
}

}  // namespace halvex
