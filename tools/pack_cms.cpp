/*
 * Makes detached CMS signatures with OpenSSL from a certificate and its private key. Load reads
 * both PEM files and checks that they belong together; Sign needs a Load that returned true and
 * can then be called for several files. The OpenSSL objects sit in Parts, which keeps OpenSSL out
 * of the header and frees them with the object, also after a Load that failed halfway.
 */
#include "tools/pack_cms.h"

#include <openssl/bio.h>
#include <openssl/cms.h>
#include <openssl/evp.h>
#include <openssl/pem.h>
#include <openssl/x509.h>

#include <cstdio>

namespace halvex {

struct CmsSigningKey::Parts {
    X509* certificate = nullptr;
    EVP_PKEY* key = nullptr;
    ~Parts() {
        X509_free(certificate);
        EVP_PKEY_free(key);
    }
};

CmsSigningKey::CmsSigningKey() : parts_(std::make_unique<Parts>()) {}
// Defined here because the unique_ptr can delete Parts only where the type is complete.
CmsSigningKey::~CmsSigningKey() = default;

bool CmsSigningKey::Load(const std::filesystem::path& certificate, const std::filesystem::path& key,
                         std::string& error) {
    if (BIO* in = BIO_new_file(certificate.string().c_str(), "rb")) {
        parts_->certificate = PEM_read_bio_X509(in, nullptr, nullptr, nullptr);
        BIO_free(in);
    }
    if (parts_->certificate == nullptr) {
        error = "the certificate \"" + certificate.string() + "\" cannot be read (PEM)";
        return false;
    }
    if (BIO* in = BIO_new_file(key.string().c_str(), "rb")) {
        // No password callback: an encrypted key is refused rather than asked for.
        parts_->key = PEM_read_bio_PrivateKey(in, nullptr, [](char*, int, int, void*) { return 0; }, nullptr);
        BIO_free(in);
    }
    if (parts_->key == nullptr) {
        error = "the private key \"" + key.string() + "\" cannot be read (unencrypted PEM)";
        return false;
    }
    // Compares the public key in the certificate with that of the private key, so a mismatched
    // pair fails at loading and not at the first signature.
    if (X509_check_private_key(parts_->certificate, parts_->key) != 1) {
        error = "the private key \"" + key.string() + "\" is not the key of \"" + certificate.string() + "\"";
        return false;
    }
    return true;
}

bool CmsSigningKey::Sign(const std::filesystem::path& file, const std::filesystem::path& signaturePath,
                         std::string& error) const {
    BIO* data = BIO_new_file(file.string().c_str(), "rb");
    if (data == nullptr) {
        error = "the file \"" + file.string() + "\" cannot be read for signing";
        return false;
    }
    // Binary: the bytes are signed as they are, without MIME line ends.
    CMS_ContentInfo* cms = CMS_sign(parts_->certificate, parts_->key, nullptr, data,
                                    CMS_DETACHED | CMS_BINARY | CMS_NOSMIMECAP);
    // CMS_sign has read the data to its end, as no streaming flag is given, so the input can be
    // closed before the signature is written.
    BIO_free(data);
    bool written = false;
    if (cms != nullptr) {
        if (BIO* out = BIO_new_file(signaturePath.string().c_str(), "wb")) {
            written = i2d_CMS_bio(out, cms) == 1;
            // BIO_free stands first so that "&&" cannot skip it when the encoding failed; the file
            // has to be closed before it is removed below.
            written = BIO_free(out) == 1 && written;
        }
        CMS_ContentInfo_free(cms);
    }
    if (!written) {
        error = "the signature \"" + signaturePath.string() + "\" cannot be made";
        std::error_code ignored;
        std::filesystem::remove(signaturePath, ignored);
    }
    return written;
}

}  // namespace halvex
