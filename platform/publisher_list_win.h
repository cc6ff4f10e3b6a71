// The publisher list "trusted-publishers.txt" as the Windows checks of signatures read
// it, code (code_signature) and data (signed_data); its format is in
// platform/authenticode_trust.h.
#pragma once

#include <optional>
#include <vector>

#include "platform/authenticode_trust.h"
#include "platform/text.h"

namespace halvex {

// The publisher list as read: absent, unusable, or its thumbprints.
struct PublisherList {
    bool present = false;
    std::optional<std::vector<Thumbprint>> thumbprints;
};

PublisherList ReadPublisherList(WStringView path);

// The SHA-256 thumbprint of a certificate's DER bytes; nullopt when it cannot be reckoned.
std::optional<Thumbprint> CertificateThumbprint(const unsigned char* der, unsigned long size);

}  // namespace halvex
