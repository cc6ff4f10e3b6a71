/*
 * Decodes minisign files and checks Ed25519 signatures with libsodium. A caller parses the
 * signature file, uses its key id to collect candidate keys from the trusted folder, and then
 * tries each with Verifies; the id only narrows the choice and proves nothing by itself. Both
 * parsers split the text into lines and accept a base64 line only if it decodes to the exact
 * length expected. Malformed input gives nullopt, and a key file that cannot be used is passed
 * over.
 */
#include "platform/minisign_posix.h"

#include <cstring>
#include <filesystem>
#include <fstream>

#include "platform/settings.h"

namespace halvex::minisign {
namespace {

constexpr std::uintmax_t kMaxKeyFileBytes = 4096;
constexpr std::string_view kTrustedCommentPrefix = "trusted comment: ";
constexpr std::string_view kFileField = "file:";

// Reads a small text file whole; nullopt when missing, unreadable or larger than `limit`.
std::optional<std::string> ReadSmallFile(const std::filesystem::path& path, std::uintmax_t limit) {
    std::error_code ec;
    std::uintmax_t size = std::filesystem::file_size(path, ec);
    // The size is tested before anything is allocated, so a huge file costs no memory.
    if (ec || size > limit) return std::nullopt;
    std::ifstream in(path, std::ios::binary);
    if (!in) return std::nullopt;
    std::string text(static_cast<std::size_t>(size), '\0');
    in.read(text.data(), static_cast<std::streamsize>(text.size()));
    if (in.gcount() != static_cast<std::streamsize>(text.size())) return std::nullopt;
    return text;
}

// The views point into `text`, which must outlive them. A final newline adds no empty line, but
// blank lines inside the text are kept: "a\r\n\r\nb" gives "a", "" and "b".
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
    // The spare bytes let slightly longer data decode, to be refused by the length test below.
    // With no end pointer passed, libsodium also rejects text with characters left over after the
    // base64.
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
    // 2 + 8 + 32 = 42 bytes, which is 56 base64 characters.
    if (!DecodeBase64(lines[1], bytes, 2 + kKeyIdBytes + crypto_sign_PUBLICKEYBYTES)) return std::nullopt;
    if (bytes[0] != 'E' || bytes[1] != 'd') return std::nullopt;
    PublicKey key;
    std::memcpy(key.keyId.data(), bytes.data() + 2, kKeyIdBytes);
    std::memcpy(key.key.data(), bytes.data() + 2 + kKeyIdBytes, key.key.size());
    return key;
}

}  // namespace

std::optional<Signature> ParseSignature(std::string_view text) {
    std::vector<std::string_view> lines = Lines(text);
    if (lines.size() < 4 || !lines[0].starts_with("untrusted comment:") ||
        !lines[2].starts_with(kTrustedCommentPrefix))
        return std::nullopt;
    Signature sig;
    std::vector<unsigned char> bytes;
    if (!DecodeBase64(lines[1], bytes, 2 + kKeyIdBytes + crypto_sign_BYTES)) return std::nullopt;
    // The case of the second letter decides what was signed: "Ed" the file itself, "ED" its hash.
    if (bytes[0] == 'E' && bytes[1] == 'd') sig.prehashed = false;
    else if (bytes[0] == 'E' && bytes[1] == 'D') sig.prehashed = true;
    else return std::nullopt;
    std::memcpy(sig.keyId.data(), bytes.data() + 2, kKeyIdBytes);
    std::memcpy(sig.signature.data(), bytes.data() + 2 + kKeyIdBytes, sig.signature.size());
    // The prefix is dropped because the global signature covers only the text after it.
    sig.trustedComment = std::string(lines[2].substr(kTrustedCommentPrefix.size()));
    if (!DecodeBase64(lines[3], bytes, crypto_sign_BYTES)) return std::nullopt;
    std::memcpy(sig.globalSignature.data(), bytes.data(), sig.globalSignature.size());
    return sig;
}

std::vector<PublicKey> TrustedKeysWithId(const KeyId& keyId) {
    std::vector<PublicKey> keys;
    std::error_code ec;
    // A folder that is missing or cannot be opened sets `ec`, so the loop does not run and no key
    // is found.
    for (std::filesystem::directory_iterator it(settings::TrustedKeysFolder(), ec), end; !ec && it != end;
         it.increment(ec)) {
        if (!it->is_regular_file(ec)) continue;
        std::optional<std::string> text = ReadSmallFile(it->path(), kMaxKeyFileBytes);
        if (!text) continue;
        std::optional<PublicKey> key = ParsePublicKey(*text);
        // Key ids need not be unique, so the search goes on after a match.
        if (key && key->keyId == keyId) keys.push_back(*key);
    }
    return keys;
}

// For "timestamp:1\tfile:a.bin" the result is "a.bin". It is a view into `comment` and is valid
// only as long as that text.
std::optional<std::string_view> FileField(std::string_view comment) {
    std::optional<std::string_view> name;
    while (true) {
        const std::size_t tab = comment.find('\t');
        const std::string_view field = comment.substr(0, tab);
        if (field.starts_with(kFileField)) {
            // A second file field makes the name ambiguous, so neither is used.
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
        // Bytes outside A to Z stay as they are, so UTF-8 letters beyond ASCII must match exactly.
        auto lower = [](char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; };
        if (lower(a[i]) != lower(b[i])) return false;
    }
    return true;
}

// The `prehashed` flag is not looked at here: when it is set, `message` must already be the
// BLAKE2b-512 hash of the file.
bool Verifies(const Signature& sig, const PublicKey& key, const std::vector<unsigned char>& message) {
    if (crypto_sign_verify_detached(sig.signature.data(), message.data(), message.size(), key.key.data()) != 0)
        return false;
    // The global signature binds the trusted comment to this signature: it is made over the 64
    // signature bytes followed directly by the comment.
    std::vector<unsigned char> global(sig.signature.begin(), sig.signature.end());
    global.insert(global.end(), sig.trustedComment.begin(), sig.trustedComment.end());
    return crypto_sign_verify_detached(sig.globalSignature.data(), global.data(), global.size(), key.key.data()) == 0;
}

}  // namespace halvex::minisign
