#include "platform/code_signature.h"

#include <windows.h>
#include <softpub.h>
#include <bcrypt.h>
#include <wincrypt.h>
#include <wintrust.h>

#include <algorithm>
#include <optional>
#include <string>
#include <vector>

#include "platform/authenticode_trust.h"
#include "platform/publisher_list_win.h"
#include "platform/process_info.h"
#include "platform/system_dll_win.h"
#include "platform/win_text.h"

namespace halvex {
namespace {

static_assert(static_cast<std::uint32_t>(CERT_E_REVOCATION_FAILURE) == kCertERevocationFailure);

// The SHA-256 thumbprint of the certificate that signed the file WinVerifyTrust checked.
std::optional<Thumbprint> SignerThumbprint(HANDLE stateData) {
    CRYPT_PROVIDER_DATA* provider = WTHelperProvDataFromStateData(stateData);
    if (provider == nullptr) return std::nullopt;
    CRYPT_PROVIDER_SGNR* signer = WTHelperGetProvSignerFromChain(provider, 0, FALSE, 0);
    if (signer == nullptr || signer->csCertChain == 0 || signer->pasCertChain == nullptr ||
        signer->pasCertChain[0].pCert == nullptr)
        return std::nullopt;
    const CERT_CONTEXT* certificate = signer->pasCertChain[0].pCert;
    return CertificateThumbprint(certificate->pbCertEncoded, certificate->cbCertEncoded);
}

struct Verification {
    std::uint32_t status = 0;
    std::optional<Thumbprint> signer;
};

// WinVerifyTrust on the open file, with no user interface and nothing fetched from the
// network; revocation checked on the whole chain when `revocation` is set.
Verification Authenticode(const CodeFile& file, bool revocation) {
    const std::wstring path = ToWide(file.path());
    WINTRUST_FILE_INFO fileInfo{};
    fileInfo.cbStruct = sizeof(fileInfo);
    fileInfo.pcwszFilePath = path.c_str();
    fileInfo.hFile = file.handle();

    WINTRUST_DATA data{};
    data.cbStruct = sizeof(data);
    data.dwUIChoice = WTD_UI_NONE;
    data.fdwRevocationChecks = revocation ? WTD_REVOKE_WHOLECHAIN : WTD_REVOKE_NONE;
    data.dwUnionChoice = WTD_CHOICE_FILE;
    data.pFile = &fileInfo;
    data.dwStateAction = WTD_STATEACTION_VERIFY;
    data.dwProvFlags = WTD_CACHE_ONLY_URL_RETRIEVAL | (revocation ? 0 : WTD_REVOCATION_CHECK_NONE);

    GUID action = WINTRUST_ACTION_GENERIC_VERIFY_V2;
    const HWND noWindow = static_cast<HWND>(INVALID_HANDLE_VALUE);
    Verification result;
    result.status = static_cast<std::uint32_t>(WinVerifyTrust(noWindow, &action, &data));
    if (result.status == 0) result.signer = SignerThumbprint(data.hWVTStateData);
    data.dwStateAction = WTD_STATEACTION_CLOSE;
    WinVerifyTrust(noWindow, &action, &data);
    return result;
}

constexpr std::uint32_t kHeadBytes = 64 * 1024;           // enough for every header of a PE file
constexpr std::uint32_t kMaxCertificateTableBytes = 1 << 20;  // a signature with its chain

// False for a PE file whose certificate table holds more than its signature; true for
// every other file (one that is not a PE image, or carries no table, is WinVerifyTrust's
// to judge).
bool CertificateTableIsBare(const CodeFile& file) {
    const std::optional<std::uint64_t> size = file.Size();
    if (!size) return false;
    std::vector<std::uint8_t> head(static_cast<std::size_t>(std::min<std::uint64_t>(*size, kHeadBytes)));
    if (!file.ReadAt(0, head.data(), static_cast<std::uint32_t>(head.size()))) return false;
    const std::optional<CertificateTable> table = FindCertificateTable(head);
    if (!table) return true;
    if (table->size > kMaxCertificateTableBytes) return false;
    std::vector<std::uint8_t> bytes(table->size);
    return file.ReadAt(table->offset, bytes.data(), table->size) && HoldsTheSignatureAlone(*table, bytes, *size);
}

}  // namespace

TrustResult VerifyCodeSignature(const CodeFile& file, WStringView publishersFile) {
    if (!file.valid()) return TrustResult::Unreadable;
    const PublisherList list = ReadPublisherList(publishersFile);
    if (list.present && !list.thumbprints) return TrustResult::Malformed;
    if (!CertificateTableIsBare(file)) return TrustResult::BadSignature;

    Verification verification = Authenticode(file, true);
    // Offline the revocation status may be unknown: the file is then judged without it.
    if (verification.status == kCertERevocationFailure) verification = Authenticode(file, false);
    const TrustResult result = AuthenticodeResult(verification.status);
    if (result != TrustResult::Trusted || !list.present) return result;
    if (!verification.signer) return TrustResult::UnknownKey;
    return PinnedPublisherResult(*list.thumbprints, *verification.signer);
}

TrustResult VerifyCodeSignature(const CodeFile& file) {
    // Without the program's own folder a list would be looked for in the current one,
    // which is nobody's to choose: then nothing is trusted.
    const WString modulePath = GetModuleFileName(kWholePathCapacity);
    if (modulePath.find(u'\\') == WString::npos) return TrustResult::Malformed;
    return VerifyCodeSignature(file, TrustedPublishersPath(modulePath));
}

TrustResult VerifyUnpackedCodeSignature(const CodeFile& file, WStringView) { return VerifyCodeSignature(file); }

TrustResult VerifyCodeSignature(WStringView windowsPath) { return VerifyCodeSignature(CodeFile(windowsPath)); }

}  // namespace halvex
