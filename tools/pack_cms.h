// Detached CMS (PKCS #7) signatures ("FILE.p7s", DER), the form the Windows installer
// checks on manifests and the catalogue: SHA-256, made with the publisher's
// code-signing certificate and its private key, the certificate carried inside.
#pragma once

#include <filesystem>
#include <memory>
#include <string>

namespace halvex {

class CmsSigningKey {
public:
    CmsSigningKey();
    ~CmsSigningKey();
    CmsSigningKey(const CmsSigningKey&) = delete;
    CmsSigningKey& operator=(const CmsSigningKey&) = delete;

    // Reads the certificate and its unencrypted private key (PEM files). False with
    // `error` set when either cannot be read or the key is not the certificate's.
    bool Load(const std::filesystem::path& certificate, const std::filesystem::path& key, std::string& error);
    // Writes `signaturePath` for `file`. False with `error` set.
    bool Sign(const std::filesystem::path& file, const std::filesystem::path& signaturePath, std::string& error) const;

private:
    struct Parts;
    std::unique_ptr<Parts> parts_;
};

}  // namespace halvex
