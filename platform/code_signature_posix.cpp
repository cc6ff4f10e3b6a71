#include "platform/code_signature.h"

#include <fcntl.h>
#include <sodium.h>
#include <sys/stat.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/path.h"
#include "platform/settings.h"

namespace halvex {
namespace {

constexpr std::size_t kKeyIdBytes = 8;
constexpr std::size_t kBlockBytes = 65536;
constexpr std::uintmax_t kMaxSignatureFileBytes = 16384;
constexpr std::uintmax_t kMaxKeyFileBytes = 4096;
constexpr std::string_view kTrustedCommentPrefix = "trusted comment: ";
constexpr std::string_view kFileField = "file:";

using KeyId = std::array<unsigned char, kKeyIdBytes>;

struct PublicKey {
    KeyId keyId;
    std::array<unsigned char, crypto_sign_PUBLICKEYBYTES> key;
};

// The decoded minisign signature file.
struct Signature {
    bool prehashed = false;  // algorithm "ED": the signed message is BLAKE2b-512 of the file
    KeyId keyId;
    std::array<unsigned char, crypto_sign_BYTES> signature;
    std::string trustedComment;
    std::array<unsigned char, crypto_sign_BYTES> globalSignature;
};

// Reads the signature file whole without following a link. NoSignature when there is
// none, Malformed when it cannot be read, is no regular file or is larger than the limit.
TrustResult ReadSignatureFile(const std::string& path, std::string& text) {
    const int descriptor = open(path.c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC);
    if (descriptor < 0) return errno == ENOENT ? TrustResult::NoSignature : TrustResult::Malformed;
    struct stat info {};
    TrustResult result = TrustResult::Malformed;
    if (fstat(descriptor, &info) == 0 && S_ISREG(info.st_mode) &&
        static_cast<std::uintmax_t>(info.st_size) <= kMaxSignatureFileBytes) {
        text.assign(static_cast<std::size_t>(info.st_size), '\0');
        std::size_t got = 0;
        while (got < text.size()) {
            const ssize_t n = pread(descriptor, text.data() + got, text.size() - got, static_cast<off_t>(got));
            if (n < 0 && errno == EINTR) continue;
            if (n <= 0) break;
            got += static_cast<std::size_t>(n);
        }
        if (got == text.size()) result = TrustResult::Trusted;
    }
    close(descriptor);
    return result;
}

// Reads a small text file whole; nullopt when missing, unreadable or larger than `limit`.
std::optional<std::string> ReadSmallFile(const std::filesystem::path& path, std::uintmax_t limit) {
    std::error_code ec;
    std::uintmax_t size = std::filesystem::file_size(path, ec);
    if (ec || size > limit) return std::nullopt;
    std::ifstream in(path, std::ios::binary);
    if (!in) return std::nullopt;
    std::string text(static_cast<std::size_t>(size), '\0');
    in.read(text.data(), static_cast<std::streamsize>(text.size()));
    if (in.gcount() != static_cast<std::streamsize>(text.size())) return std::nullopt;
    return text;
}

std::vector<std::string_view> Lines(std::string_view text) {
    std::vector<std::string_view> lines;
    while (!text.empty()) {
        std::size_t end = text.find('\n');
        std::string_view line = text.substr(0, end);
        if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
        lines.push_back(line);
        if (end == std::string_view::npos) break;
        text.remove_prefix(end + 1);
    }
    return lines;
}

// Base64 of exactly `out.size()` bytes.
bool DecodeBase64(std::string_view text, std::vector<unsigned char>& out, std::size_t expected) {
    out.assign(expected + 3, 0);
    std::size_t length = 0;
    if (sodium_base642bin(out.data(), out.size(), text.data(), text.size(), nullptr, &length, nullptr,
                          sodium_base64_VARIANT_ORIGINAL) != 0)
        return false;
    out.resize(length);
    return length == expected;
}

// A minisign public-key file: an untrusted comment line, then base64 of "Ed", the key id
// and the key.
std::optional<PublicKey> ParsePublicKey(std::string_view text) {
    std::vector<std::string_view> lines = Lines(text);
    if (lines.size() < 2 || !lines[0].starts_with("untrusted comment:")) return std::nullopt;
    std::vector<unsigned char> bytes;
    if (!DecodeBase64(lines[1], bytes, 2 + kKeyIdBytes + crypto_sign_PUBLICKEYBYTES)) return std::nullopt;
    if (bytes[0] != 'E' || bytes[1] != 'd') return std::nullopt;
    PublicKey key;
    std::memcpy(key.keyId.data(), bytes.data() + 2, kKeyIdBytes);
    std::memcpy(key.key.data(), bytes.data() + 2 + kKeyIdBytes, key.key.size());
    return key;
}

// A minisign signature file: untrusted comment, base64 of algorithm + key id +
// signature, "trusted comment: ...", base64 of the global signature.
std::optional<Signature> ParseSignature(std::string_view text) {
    std::vector<std::string_view> lines = Lines(text);
    if (lines.size() < 4 || !lines[0].starts_with("untrusted comment:") ||
        !lines[2].starts_with(kTrustedCommentPrefix))
        return std::nullopt;
    Signature sig;
    std::vector<unsigned char> bytes;
    if (!DecodeBase64(lines[1], bytes, 2 + kKeyIdBytes + crypto_sign_BYTES)) return std::nullopt;
    if (bytes[0] == 'E' && bytes[1] == 'd') sig.prehashed = false;
    else if (bytes[0] == 'E' && bytes[1] == 'D') sig.prehashed = true;
    else return std::nullopt;
    std::memcpy(sig.keyId.data(), bytes.data() + 2, kKeyIdBytes);
    std::memcpy(sig.signature.data(), bytes.data() + 2 + kKeyIdBytes, sig.signature.size());
    sig.trustedComment = std::string(lines[2].substr(kTrustedCommentPrefix.size()));
    if (!DecodeBase64(lines[3], bytes, crypto_sign_BYTES)) return std::nullopt;
    std::memcpy(sig.globalSignature.data(), bytes.data(), sig.globalSignature.size());
    return sig;
}

// The trusted keys with the given key id, from every key file of the folder.
std::vector<PublicKey> TrustedKeysWithId(const KeyId& keyId) {
    std::vector<PublicKey> keys;
    std::error_code ec;
    for (std::filesystem::directory_iterator it(settings::TrustedKeysFolder(), ec), end; !ec && it != end;
         it.increment(ec)) {
        if (!it->is_regular_file(ec)) continue;
        std::optional<std::string> text = ReadSmallFile(it->path(), kMaxKeyFileBytes);
        if (!text) continue;
        std::optional<PublicKey> key = ParsePublicKey(*text);
        if (key && key->keyId == keyId) keys.push_back(*key);
    }
    return keys;
}

// The message the signature covers: the whole file (legacy) or its BLAKE2b-512 hash,
// read in blocks from the open descriptor (from its start, whatever its offset).
bool SignedMessage(int descriptor, std::uint64_t size, bool prehashed, std::vector<unsigned char>& message) {
    std::vector<unsigned char> block(kBlockBytes);
    crypto_generichash_state state;
    if (prehashed) crypto_generichash_init(&state, nullptr, 0, crypto_generichash_BYTES_MAX);
    message.clear();
    if (!prehashed) message.reserve(static_cast<std::size_t>(size));
    off_t offset = 0;
    while (true) {
        const ssize_t got = pread(descriptor, block.data(), block.size(), offset);
        if (got < 0 && errno == EINTR) continue;
        if (got < 0) return false;
        if (got == 0) break;
        offset += got;
        const auto end = block.begin() + static_cast<std::ptrdiff_t>(got);
        if (prehashed) crypto_generichash_update(&state, block.data(), static_cast<unsigned long long>(got));
        else message.insert(message.end(), block.begin(), end);
        // A legacy message never grows past the limit, even if the file grows meanwhile.
        if (!prehashed && message.size() > kMaxLegacySignedBytes) return false;
    }
    if (prehashed) {
        message.resize(crypto_generichash_BYTES_MAX);
        crypto_generichash_final(&state, message.data(), message.size());
    }
    return true;
}

// The NAME of the single "file:NAME" field of a trusted comment (fields are separated
// by tabs); nullopt when there is none or more than one.
std::optional<std::string_view> FileField(std::string_view comment) {
    std::optional<std::string_view> name;
    while (true) {
        const std::size_t tab = comment.find('\t');
        const std::string_view field = comment.substr(0, tab);
        if (field.starts_with(kFileField)) {
            if (name) return std::nullopt;
            name = field.substr(kFileField.size());
        }
        if (tab == std::string_view::npos) break;
        comment.remove_prefix(tab + 1);
    }
    return name;
}

bool EqualsIgnoringAsciiCase(std::string_view a, std::string_view b) {
    if (a.size() != b.size()) return false;
    for (std::size_t i = 0; i < a.size(); ++i) {
        auto lower = [](char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; };
        if (lower(a[i]) != lower(b[i])) return false;
    }
    return true;
}

bool Verifies(const Signature& sig, const PublicKey& key, const std::vector<unsigned char>& message) {
    if (crypto_sign_verify_detached(sig.signature.data(), message.data(), message.size(), key.key.data()) != 0)
        return false;
    std::vector<unsigned char> global(sig.signature.begin(), sig.signature.end());
    global.insert(global.end(), sig.trustedComment.begin(), sig.trustedComment.end());
    return crypto_sign_verify_detached(sig.globalSignature.data(), global.data(), global.size(), key.key.data()) == 0;
}

// Checks the open file against the signature file at `signaturePath`.
TrustResult VerifyWithSignatureFile(const CodeFile& file, const std::string& signaturePath) {
    if (sodium_init() < 0) return TrustResult::BadSignature;
    struct stat info {};
    if (!file.valid() || fstat(file.descriptor(), &info) != 0 || !S_ISREG(info.st_mode))
        return TrustResult::Unreadable;

    std::string signatureText;
    const TrustResult read = ReadSignatureFile(signaturePath, signatureText);
    if (read != TrustResult::Trusted) return read;
    std::optional<Signature> sig = ParseSignature(signatureText);
    if (!sig) return TrustResult::Malformed;

    std::vector<PublicKey> keys = TrustedKeysWithId(sig->keyId);
    if (keys.empty()) return TrustResult::UnknownKey;
    const std::optional<std::string_view> signedName = FileField(sig->trustedComment);
    if (!signedName || !EqualsIgnoringAsciiCase(*signedName, Utf16ToUtf8(file.FileName())))
        return TrustResult::WrongFile;
    const auto size = static_cast<std::uint64_t>(info.st_size);
    if (!sig->prehashed && size > kMaxLegacySignedBytes) return TrustResult::TooLarge;

    std::vector<unsigned char> message;
    if (!SignedMessage(file.descriptor(), size, sig->prehashed, message)) return TrustResult::Unreadable;
    for (const PublicKey& key : keys)
        if (Verifies(*sig, key, message)) return TrustResult::Trusted;
    return TrustResult::BadSignature;
}

}  // namespace

TrustResult VerifyCodeSignature(const CodeFile& file) {
    return VerifyWithSignatureFile(file, ToPosixPath(file.path()) + ".minisig");
}

TrustResult VerifyUnpackedCodeSignature(const CodeFile& file, WStringView installedPath) {
    const TrustResult beside = VerifyCodeSignature(file);
    if (beside != TrustResult::NoSignature) return beside;
    return VerifyWithSignatureFile(file, ToPosixPath(installedPath) + ".minisig");
}

TrustResult VerifyCodeSignature(WStringView windowsPath) { return VerifyCodeSignature(CodeFile(windowsPath)); }

}  // namespace halvex
