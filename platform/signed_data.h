// CryptVerifyDetachedMessageSignature: whether a detached signature over bytes (a
// manifest, the catalogue) comes from a signer the installer trusts, and whether the
// administrator has asked for such signatures at all.
//
// Here the signature is minisign's (FILE.minisig beside the signed file), checked as a
// code signature is (platform/code_signature.h): by one of the keys of
// HALVEX_TRUSTED_KEYS, over the bytes themselves (legacy) or their BLAKE2b-512 hash,
// with the trusted comment's "file:NAME" naming the signed file. The rules are asked for
// by a file named "require-signed-manifests" in the trusted-keys folder.
//
// The Windows form takes a detached CMS (PKCS #7) signature, DER, in FILE.p7s: it must
// verify over the bytes, its signer's chain must be one the system trusts for code
// signing, and when "trusted-publishers.txt" lies beside the program the signer's
// certificate must be listed there, as for code (platform/authenticode_trust.h). The
// rules are asked for by the machine policy kSignedDataPolicyValue, which a domain's
// group policy can set. A CMS signature names no file: what it signs says what it is for.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

#include "platform/code_signature.h"
#include "platform/text.h"

namespace halvex {

#ifdef _WIN32
inline constexpr char16_t kSignatureSuffix[] = u".p7s";
#else
inline constexpr char16_t kSignatureSuffix[] = u".minisig";
#endif
#ifdef _WIN32
// The policy that asks for the rules: this value (REG_DWORD, not 0) under
// HKEY_LOCAL_MACHINE, in the 32-bit view as every key of the program.
inline constexpr char16_t kSignedDataPolicyKey[] = u"SOFTWARE\\Policies\\HALVEX\\R4SOFT";
inline constexpr char16_t kSignedDataPolicyValue[] = u"RequireSignedManifests";
#else
inline constexpr char16_t kSignedDataMarker[] = u"require-signed-manifests";
#endif

// A signature file larger than this is refused unread (a CMS signature with its chain
// takes a few kilobytes).
inline constexpr std::size_t kMaxSignatureBytes = 64 * 1024;
// A signed file read whole to be checked is refused above this size.
inline constexpr std::size_t kMaxSignedFileBytes = 16u << 20;

// True when the administrator asks for signed manifests and catalogue.
bool SignedDataRequired();

// Checks `signature` (the bytes of the signature file) over `data`; `fileName` is the
// name the signature must be made for. Trusted, or why not: NoSignature for an empty
// signature, Malformed for one of another form (or a signature larger than
// kMaxSignatureBytes), UnknownKey, BadSignature, WrongFile.
TrustResult VerifySignedData(std::string_view data, std::string_view signature, std::string_view fileName);

// Reads the file at `windowsPath` and the signature beside it and checks them; the file's
// bytes go to `contents` when it is trusted. NoSignature without a signature file,
// Unreadable when the file cannot be read or is larger than kMaxSignedFileBytes.
TrustResult VerifySignedFile(WStringView windowsPath, std::string* contents = nullptr);

// The reason of a refusal as the run log states it.
const char16_t* SignatureRefusal(TrustResult result);

}  // namespace halvex
