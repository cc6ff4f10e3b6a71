#include "platform/signed_data.h"

#include <windows.h>
#include <wincrypt.h>

#include <cstring>
#include <optional>
#include <vector>

#include "platform/authenticode_trust.h"
#include "platform/process_info.h"
#include "platform/publisher_list_win.h"
#include "platform/registry.h"
#include "platform/sha256.h"
#include "platform/system_dll_win.h"

namespace halvex {
namespace {

constexpr DWORD kEncoding = X509_ASN_ENCODING | PKCS_7_ASN_ENCODING;

// Whether the signer's certificate names code signing among its extended key usages.
// It is read from the certificate itself: Wine's chain engine refuses a requested usage
// on a trusted self-signed certificate that carries it.
bool ForCodeSigning(PCCERT_CONTEXT signer) {
    DWORD size = 0;
    if (!CertGetEnhancedKeyUsage(signer, CERT_FIND_EXT_ONLY_ENHKEY_USAGE_FLAG, nullptr, &size) || size == 0)
        return false;
    std::vector<BYTE> bytes(size);
    auto* usage = reinterpret_cast<CERT_ENHKEY_USAGE*>(bytes.data());
    if (!CertGetEnhancedKeyUsage(signer, CERT_FIND_EXT_ONLY_ENHKEY_USAGE_FLAG, usage, &size)) return false;
    for (DWORD i = 0; i < usage->cUsageIdentifier; ++i)
        if (std::strcmp(usage->rgpszUsageIdentifier[i], szOID_PKIX_KP_CODE_SIGNING) == 0) return true;
    return false;
}

// Whether the system trusts the signer's chain. Revocation is checked on the whole chain
// from what the system already holds, as for code: a certificate known to be revoked
// refuses it, a status nobody can learn offline does not.
bool ChainTrusted(PCCERT_CONTEXT signer) {
    CERT_CHAIN_PARA chainPara{};
    chainPara.cbSize = sizeof chainPara;
    PCCERT_CHAIN_CONTEXT chain = nullptr;
    // The message's own certificates (its intermediates) come with the signer's store.
    if (!CertGetCertificateChain(nullptr, signer, nullptr, signer->hCertStore, &chainPara,
                                 CERT_CHAIN_REVOCATION_CHECK_CHAIN | CERT_CHAIN_REVOCATION_CHECK_CACHE_ONLY, nullptr,
                                 &chain))
        return false;
    CERT_CHAIN_POLICY_PARA policyPara{};
    policyPara.cbSize = sizeof policyPara;
    policyPara.dwFlags = CERT_CHAIN_POLICY_IGNORE_ALL_REV_UNKNOWN_FLAGS;
    CERT_CHAIN_POLICY_STATUS status{};
    status.cbSize = sizeof status;
    const bool trusted =
        CertVerifyCertificateChainPolicy(CERT_CHAIN_POLICY_BASE, chain, &policyPara, &status) && status.dwError == 0;
    CertFreeCertificateChain(chain);
    return trusted;
}

// A message parameter of the decoded signature, whole; empty when it is missing.
std::vector<BYTE> MessageParam(HCRYPTMSG message, DWORD param) {
    DWORD size = 0;
    if (!CryptMsgGetParam(message, param, 0, nullptr, &size) || size == 0) return {};
    std::vector<BYTE> bytes(size);
    if (!CryptMsgGetParam(message, param, 0, bytes.data(), &size)) return {};
    bytes.resize(size);
    return bytes;
}

// Whether the one signer's SHA-256 message digest among its signed attributes is the
// digest of `data`. Windows compares the two within the signature check, Wine's crypt32
// does not (it verifies the signature over the attributes alone), so both forms compare
// them here; a signature without that attribute, with another digest or more signers is
// not in the form halvex-pack makes.
bool SignedDigestMatches(std::string_view signature, std::string_view data) {
    HCRYPTMSG message = CryptMsgOpenToDecode(kEncoding, CMSG_DETACHED_FLAG, 0, 0, nullptr, nullptr);
    if (message == nullptr) return false;
    bool matches = false;
    if (CryptMsgUpdate(message, reinterpret_cast<const BYTE*>(signature.data()), static_cast<DWORD>(signature.size()),
                       TRUE)) {
        const std::vector<BYTE> count = MessageParam(message, CMSG_SIGNER_COUNT_PARAM);
        const std::vector<BYTE> info = MessageParam(message, CMSG_SIGNER_INFO_PARAM);
        const auto* signer = reinterpret_cast<const CMSG_SIGNER_INFO*>(info.data());
        const bool oneSha256Signer = count.size() == sizeof(DWORD) &&
                                     *reinterpret_cast<const DWORD*>(count.data()) == 1 && !info.empty() &&
                                     std::strcmp(signer->HashAlgorithm.pszObjId, szOID_NIST_sha256) == 0;
        std::optional<Sha256Digest> signedDigest;
        for (DWORD i = 0; oneSha256Signer && i < signer->AuthAttrs.cAttr; ++i) {
            const CRYPT_ATTRIBUTE& attribute = signer->AuthAttrs.rgAttr[i];
            if (std::strcmp(attribute.pszObjId, szOID_RSA_messageDigest) != 0 || attribute.cValue != 1) continue;
            BYTE decoded[128];
            DWORD size = sizeof decoded;
            if (signedDigest || !CryptDecodeObject(kEncoding, X509_OCTET_STRING, attribute.rgValue[0].pbData,
                                                   attribute.rgValue[0].cbData, 0, decoded, &size))
                return CryptMsgClose(message), false;
            const auto* blob = reinterpret_cast<const CRYPT_DATA_BLOB*>(decoded);
            Sha256Digest digest{};
            if (blob->cbData != digest.size()) return CryptMsgClose(message), false;
            std::memcpy(digest.data(), blob->pbData, digest.size());
            signedDigest = digest;
        }
        Sha256 hash;
        hash.Update(data.data(), data.size());
        Sha256Digest actual{};
        matches = signedDigest && hash.Final(actual) && actual == *signedDigest;
    }
    CryptMsgClose(message);
    return matches;
}

}  // namespace

bool SignedDataRequired() {
    RegistryKey key = nullptr;
    if (RegistryOpenKey(RegistryRootKey(RegistryRoot::LocalMachine), kSignedDataPolicyKey, kKeyRead, &key) != 0)
        return false;
    uint32_t type = 0;
    uint32_t value = 0;
    uint32_t bytes = sizeof value;
    const bool required = RegistryQueryValue(key, kSignedDataPolicyValue, &type, &value, &bytes) == 0 &&
                          type == kRegDword && bytes == sizeof value && value != 0;
    RegistryCloseKey(key);
    return required;
}

TrustResult VerifySignedData(std::string_view data, std::string_view signature, std::string_view) {
    if (signature.empty()) return TrustResult::NoSignature;
    if (signature.size() > kMaxSignatureBytes || data.size() > MAXDWORD) return TrustResult::Malformed;
    // Without the program's own folder no list could be found: nothing is trusted.
    const WString modulePath = GetModuleFileName(kWholePathCapacity);
    if (modulePath.find(u'\\') == WString::npos) return TrustResult::Malformed;
    const PublisherList list = ReadPublisherList(TrustedPublishersPath(modulePath));
    if (list.present && !list.thumbprints) return TrustResult::Malformed;

    CRYPT_VERIFY_MESSAGE_PARA para{};
    para.cbSize = sizeof para;
    para.dwMsgAndCertEncodingType = kEncoding;
    const BYTE* parts[] = {reinterpret_cast<const BYTE*>(data.data())};
    DWORD sizes[] = {static_cast<DWORD>(data.size())};
    PCCERT_CONTEXT signer = nullptr;
    if (!CryptVerifyDetachedMessageSignature(&para, 0, reinterpret_cast<const BYTE*>(signature.data()),
                                             static_cast<DWORD>(signature.size()), 1, parts, sizes, &signer)) {
        const DWORD error = GetLastError();
        if (signer != nullptr) CertFreeCertificateContext(signer);
        // A message that decodes but whose digest or signature does not match.
        return error == static_cast<DWORD>(CRYPT_E_HASH_VALUE) || error == static_cast<DWORD>(NTE_BAD_SIGNATURE)
                   ? TrustResult::BadSignature
                   : TrustResult::Malformed;
    }
    TrustResult result = TrustResult::Trusted;
    if (!SignedDigestMatches(signature, data)) {
        result = TrustResult::BadSignature;
    } else if (!ForCodeSigning(signer) || !ChainTrusted(signer)) {
        result = TrustResult::UnknownKey;
    } else if (list.present) {
        const std::optional<Thumbprint> thumbprint = CertificateThumbprint(signer->pbCertEncoded, signer->cbCertEncoded);
        result = thumbprint ? PinnedPublisherResult(*list.thumbprints, *thumbprint) : TrustResult::UnknownKey;
    }
    CertFreeCertificateContext(signer);
    return result;
}

}  // namespace halvex
