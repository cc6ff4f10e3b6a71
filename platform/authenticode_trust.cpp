#include "platform/authenticode_trust.h"

#include <algorithm>

namespace halvex {
namespace {

int HexDigit(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

bool IsBlank(char c) { return c == ' ' || c == '\t'; }

// One line of the list: true when it is blank or a comment (nothing added) or one
// thumbprint (added).
bool ParseLine(std::string_view line, std::vector<Thumbprint>& thumbprints) {
    const std::size_t first = line.find_first_not_of(" \t");
    if (first == std::string_view::npos || line[first] == '#') return true;
    Thumbprint thumbprint{};
    std::size_t digits = 0;
    for (const char c : line.substr(first)) {
        if (IsBlank(c) || c == ':') continue;
        const int value = HexDigit(c);
        if (value < 0 || digits == 2 * thumbprint.size()) return false;
        thumbprint[digits / 2] = static_cast<unsigned char>(thumbprint[digits / 2] << 4 | value);
        ++digits;
    }
    if (digits != 2 * thumbprint.size()) return false;
    thumbprints.push_back(thumbprint);
    return true;
}

}  // namespace

std::optional<std::vector<Thumbprint>> ParseTrustedPublishers(std::string_view text) {
    if (text.starts_with("\xEF\xBB\xBF")) text.remove_prefix(3);
    std::vector<Thumbprint> thumbprints;
    while (!text.empty()) {
        const std::size_t end = text.find('\n');
        std::string_view line = text.substr(0, end);
        if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
        if (!ParseLine(line, thumbprints)) return std::nullopt;
        if (end == std::string_view::npos) break;
        text.remove_prefix(end + 1);
    }
    return thumbprints;
}

WString TrustedPublishersPath(WStringView modulePath) {
    const std::size_t slash = modulePath.rfind(u'\\');
    const WStringView folder = slash == WStringView::npos ? WStringView() : modulePath.substr(0, slash + 1);
    return WString(folder) + kTrustedPublishersFileName;
}

TrustResult AuthenticodeResult(std::uint32_t status) {
    switch (status) {
        case 0:
            return TrustResult::Trusted;
        case 0x800B0100:  // TRUST_E_NOSIGNATURE
        case 0x800B0003:  // TRUST_E_SUBJECT_FORM_UNKNOWN
        case 0x800B0001:  // TRUST_E_PROVIDER_UNKNOWN
            return TrustResult::NoSignature;
        case 0x80096010:  // TRUST_E_BAD_DIGEST
            return TrustResult::BadSignature;
        case 0x800B0109:  // CERT_E_UNTRUSTEDROOT
        case 0x800B010A:  // CERT_E_CHAINING
        case 0x800B010D:  // CERT_E_UNTRUSTEDTESTROOT
        case 0x800B0112:  // CERT_E_UNTRUSTEDCA
        case 0x800B0111:  // TRUST_E_EXPLICIT_DISTRUST
        case 0x800B0004:  // TRUST_E_SUBJECT_NOT_TRUSTED
        case 0x800B0101:  // CERT_E_EXPIRED
        case 0x800B0110:  // CERT_E_WRONG_USAGE
        case 0x800B010C:  // CERT_E_REVOKED
        case kCertERevocationFailure:
            return TrustResult::UnknownKey;
        case 0x80092003:  // CRYPT_E_FILE_ERROR
            return TrustResult::Unreadable;
        default:
            return TrustResult::BadSignature;
    }
}

TrustResult PinnedPublisherResult(const std::vector<Thumbprint>& pinned, const Thumbprint& signer) {
    return std::find(pinned.begin(), pinned.end(), signer) != pinned.end() ? TrustResult::Trusted
                                                                           : TrustResult::UnknownKey;
}

namespace {

std::uint32_t Le(std::span<const std::uint8_t> bytes, std::size_t at, std::size_t count) {
    std::uint32_t value = 0;
    for (std::size_t i = count; i-- > 0;) value = value << 8 | bytes[at + i];
    return value;
}

constexpr std::size_t kCertificateHeaderBytes = 8;  // dwLength, wRevision, wCertificateType
constexpr std::size_t kSecurityDirectory = 4;       // IMAGE_DIRECTORY_ENTRY_SECURITY

// The DER length of the sequence at the start of `der` (tag and length included);
// nullopt when it is not a sequence of a definite length.
std::optional<std::uint64_t> DerSequenceBytes(std::span<const std::uint8_t> der) {
    if (der.size() < 2 || der[0] != 0x30) return std::nullopt;
    if (der[1] < 0x80) return 2u + der[1];
    const std::size_t count = der[1] & 0x7F;
    if (count == 0 || count > 4 || der.size() < 2 + count) return std::nullopt;
    std::uint64_t length = 0;
    for (std::size_t i = 0; i < count; ++i) length = length << 8 | der[2 + i];
    return 2 + count + length;
}

}  // namespace

std::optional<CertificateTable> FindCertificateTable(std::span<const std::uint8_t> head) {
    if (head.size() < 0x40 || head[0] != 'M' || head[1] != 'Z') return std::nullopt;
    const std::size_t pe = Le(head, 0x3C, 4);
    // "PE\0\0", the 20-byte file header, then the optional header with its magic.
    const std::size_t optional = pe + 4 + 20;
    if (pe > head.size() || head.size() - pe < 4 + 20 + 2 || Le(head, pe, 4) != 0x00004550) return std::nullopt;
    const std::uint32_t magic = Le(head, optional, 2);
    const std::size_t directories = optional + (magic == 0x20B ? 112 : magic == 0x10B ? 96 : 0);
    if (directories == optional) return std::nullopt;
    const std::size_t count = directories - 4 < head.size() ? Le(head, directories - 4, 4) : 0;
    const std::size_t entry = directories + kSecurityDirectory * 8;
    if (count <= kSecurityDirectory || head.size() < entry + 8) return std::nullopt;
    const CertificateTable table{Le(head, entry, 4), Le(head, entry + 4, 4)};
    if (table.offset == 0 || table.size == 0) return std::nullopt;
    return table;
}

bool HoldsTheSignatureAlone(const CertificateTable& table, std::span<const std::uint8_t> bytes, std::uint64_t fileSize) {
    if (bytes.size() != table.size || table.size < kCertificateHeaderBytes) return false;
    if (table.offset + table.size != fileSize) return false;
    const std::optional<std::uint64_t> signature = DerSequenceBytes(bytes.subspan(kCertificateHeaderBytes));
    if (!signature) return false;
    // Signing tools declare the entry's length with or without its padding.
    const std::uint64_t end = kCertificateHeaderBytes + *signature;
    const std::uint64_t padded = (end + 7) / 8 * 8;
    const std::uint32_t declared = Le(bytes, 0, 4);
    if (declared < end || declared > padded || table.size != padded) return false;
    return std::all_of(bytes.begin() + static_cast<std::ptrdiff_t>(end), bytes.end(), [](std::uint8_t b) { return b == 0; });
}

}  // namespace halvex
