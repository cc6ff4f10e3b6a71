/*
 * Reads a file and the signature beside it into memory, both with a size limit, and passes them
 * with the file's bare name to VerifySignedData, which does the actual check. Failures to read are
 * turned into TrustResult values here, and SignatureRefusal words each result.
 */
#include "platform/signed_data.h"

#include <cstdio>

#include "platform/file_open.h"

namespace halvex {
namespace {

// The whole file, when it is at most `limit` bytes.
bool ReadBounded(WStringView windowsPath, std::size_t limit, std::string& bytes) {
    // Reading stops soon after the limit is passed, so a huge file is never held whole. With a
    // limit of 65536, a file of exactly that size is accepted and one byte more is refused.
    std::FILE* file = OpenFile(windowsPath, "rb");
    if (file == nullptr) return false;
    bytes.clear();
    char block[65536];
    std::size_t got = 0;
    while ((got = std::fread(block, 1, sizeof block, file)) > 0 && bytes.size() <= limit) bytes.append(block, got);
    const bool ok = !std::ferror(file) && bytes.size() <= limit;
    std::fclose(file);
    return ok;
}

}  // namespace

TrustResult VerifySignedFile(WStringView windowsPath, std::string* contents) {
    std::string data;
    std::string signature;
    if (!ReadBounded(windowsPath, kMaxSignedFileBytes, data)) return TrustResult::Unreadable;
    const WString signaturePath = WString(windowsPath) + kSignatureSuffix;
    // Opened only to tell a signature that cannot be opened (NoSignature) from one that opens but
    // is too large or fails while being read (Malformed).
    std::FILE* present = OpenFile(signaturePath, "rb");
    if (present == nullptr) return TrustResult::NoSignature;
    std::fclose(present);
    if (!ReadBounded(signaturePath, kMaxSignatureBytes, signature)) return TrustResult::Malformed;
    const std::size_t slash = windowsPath.find_last_of(u"\\/");
    const WString name(slash == WStringView::npos ? windowsPath : windowsPath.substr(slash + 1));
    const TrustResult result = VerifySignedData(data, signature, Utf16ToUtf8(name));
    // The caller gets the very bytes that were checked, with no second read; on a refusal contents
    // stays untouched.
    if (result == TrustResult::Trusted && contents != nullptr) *contents = std::move(data);
    return result;
}

const char16_t* SignatureRefusal(TrustResult result) {
    switch (result) {
        case TrustResult::Trusted: return u"trusted";
        case TrustResult::NoSignature: return u"it has no signature";
        case TrustResult::Malformed: return u"its signature is not in a known form";
        case TrustResult::UnknownKey: return u"its signer is not trusted";
        case TrustResult::BadSignature: return u"its signature does not verify";
        case TrustResult::WrongFile: return u"its signature is made for another file";
        case TrustResult::Unreadable: return u"it cannot be read";
        case TrustResult::TooLarge: return u"it is too large";
    }
    return u"";
}

}  // namespace halvex
