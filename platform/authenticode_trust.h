// The decisions of the Windows code-signature check that need no Windows call: what a
// WinVerifyTrust result means, and the publishers a deployment trusts.
//
// "trusted-publishers.txt" beside the program lists the signing certificates the
// deployment trusts, one SHA-256 thumbprint (of the whole certificate, as the
// certificate viewer shows it) per line: 64 hexadecimal digits in either case, which may
// be grouped by spaces or colons. Blank lines and lines whose first character other than
// a blank is "#" are passed over; the file may be UTF-8 with a byte-order mark and have
// Windows line ends. When the file is there, a program is trusted only when its signer's
// certificate is listed; a line that is none of these makes the whole list unusable, and
// then nothing is trusted rather than a misspelt list trusting every signer the system
// does. Without the file the system's Authenticode trust alone decides.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string_view>
#include <vector>

#include "platform/code_signature.h"
#include "platform/text.h"

namespace halvex {

inline constexpr char16_t kTrustedPublishersFileName[] = u"trusted-publishers.txt";
inline constexpr std::size_t kMaxTrustedPublishersBytes = 64 * 1024;

// CERT_E_REVOCATION_FAILURE: the revocation status could not be learnt (offline).
inline constexpr std::uint32_t kCertERevocationFailure = 0x800B010E;

using Thumbprint = std::array<unsigned char, 32>;

// The thumbprints of the list's text; nullopt when a line is not blank, a comment or one
// thumbprint.
std::optional<std::vector<Thumbprint>> ParseTrustedPublishers(std::string_view text);

// The list's path: beside the program file at `modulePath`.
WString TrustedPublishersPath(WStringView modulePath);

// What a result of WinVerifyTrust (Authenticode policy) says about the file: Trusted for
// success, NoSignature for an unsigned file or one of a type that carries no signature,
// BadSignature for bytes that do not match their signature, UnknownKey for a signer the
// system does not trust (its chain, root, validity, usage or revocation refused),
// Unreadable when the file could not be read; any other failure is BadSignature.
TrustResult AuthenticodeResult(std::uint32_t status);

// Where a PE file's certificate table lies (its data directory entry: a file offset and
// a size).
struct CertificateTable {
    std::uint64_t offset = 0;
    std::uint32_t size = 0;
};

// The certificate table named by a PE file's headers, read from `head` (the file's first
// bytes, headers included); nullopt for a file that is not a PE image or names no table.
std::optional<CertificateTable> FindCertificateTable(std::span<const std::uint8_t> head);

// Whether the certificate table holds one signature and nothing more: one entry
// (WIN_CERTIFICATE: its length, revision, type, then the PKCS#7 signature) whose length is
// the signature's own (the DER length of its outer sequence plus the entry's 8 bytes,
// with or without the padding), the table's size that rounded up to 8 with zero bytes,
// and the table the end of the file. The signature does not cover these bytes, and WinVerifyTrust looks at them
// only where the system is configured to: text added there would travel as signed.
// `bytes` is the table as read from the file.
bool HoldsTheSignatureAlone(const CertificateTable& table, std::span<const std::uint8_t> bytes, std::uint64_t fileSize);

// Trusted when the signer's certificate is pinned, else UnknownKey.
TrustResult PinnedPublisherResult(const std::vector<Thumbprint>& pinned, const Thumbprint& signer);

}  // namespace halvex
