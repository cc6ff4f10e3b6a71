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

}  // namespace halvex
