/*
 * Checks an open code file against a detached minisign signature and reports the outcome as a
 * TrustResult. The signature text is read and parsed first, then its key id and signed file name
 * are matched, and the code file itself is read last, so cheap refusals come before the costly
 * read. The public functions differ in where they look for the ".minisig" file and share one
 * checking routine. The code file is read through its open descriptor, while the signature file is
 * opened by path.
 */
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

#include "platform/minisign_posix.h"
#include "platform/path.h"

namespace halvex {
namespace {

using namespace minisign;

constexpr std::size_t kBlockBytes = 65536;
constexpr std::uintmax_t kMaxSignatureFileBytes = 16384;

// Reads the signature file whole without following a link. NoSignature when there is
// none, Malformed when it cannot be read, is no regular file or is larger than the limit.
TrustResult ReadSignatureFile(const std::string& path, std::string& text) {
    // With O_NOFOLLOW a link as the last path component makes open fail with ELOOP, which becomes
    // Malformed and not NoSignature. The difference matters because NoSignature lets
    // VerifyUnpackedCodeSignature try a second place.
    const int descriptor = open(path.c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC);
    if (descriptor < 0) return errno == ENOENT ? TrustResult::NoSignature : TrustResult::Malformed;
    struct stat info {};
    TrustResult result = TrustResult::Malformed;
    if (fstat(descriptor, &info) == 0 && S_ISREG(info.st_mode) &&
        static_cast<std::uintmax_t>(info.st_size) <= kMaxSignatureFileBytes) {
        text.assign(static_cast<std::size_t>(info.st_size), '\0');
        std::size_t got = 0;
        // pread may return fewer bytes than asked, so the loop goes on from what it has. A file
        // that shrank after fstat gives 0 early, leaves got below the size and stays Malformed.
        while (got < text.size()) {
            const ssize_t n = pread(descriptor, text.data() + got, text.size() - got, static_cast<off_t>(got));
            if (n < 0 && errno == EINTR) continue;
            if (n <= 0) break;
            got += static_cast<std::size_t>(n);
        }
        // Trusted means just that the text was read whole; nothing has been verified yet.
        if (got == text.size()) result = TrustResult::Trusted;
    }
    close(descriptor);
    return result;
}

// The message the signature covers: the whole file (legacy) or its BLAKE2b-512 hash,
// read in blocks from the open descriptor (from its start, whatever its offset).
bool SignedMessage(int descriptor, std::uint64_t size, bool prehashed, std::vector<unsigned char>& message) {
    std::vector<unsigned char> block(kBlockBytes);
    crypto_generichash_state state;
    if (prehashed) crypto_generichash_init(&state, nullptr, 0, crypto_generichash_BYTES_MAX);
    message.clear();
    // The caller has already refused a legacy file above kMaxLegacySignedBytes, so this
    // reservation is bounded.
    if (!prehashed) message.reserve(static_cast<std::size_t>(size));
    off_t offset = 0;
    // A legacy file of 70000 bytes arrives as blocks of at most 65536 bytes, for instance 65536
    // and 4464, then 0 ends the loop. Prehashed, the same file leaves a 64-byte message.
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

// Checks the open file against the signature file at `signaturePath`.
TrustResult VerifyWithSignatureFile(const CodeFile& file, const std::string& signaturePath) {
    // sodium_init returns 1 when the library is already set up, so repeated calls pass and just a
    // negative value is a failure.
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
    // The name in the trusted comment must match the file's own name, ignoring ASCII case, so a
    // signature made for one file is not accepted for another.
    const std::optional<std::string_view> signedName = FileField(sig->trustedComment);
    if (!signedName || !EqualsIgnoringAsciiCase(*signedName, Utf16ToUtf8(file.FileName())))
        return TrustResult::WrongFile;
    const auto size = static_cast<std::uint64_t>(info.st_size);
    if (!sig->prehashed && size > kMaxLegacySignedBytes) return TrustResult::TooLarge;

    std::vector<unsigned char> message;
    if (!SignedMessage(file.descriptor(), size, sig->prehashed, message)) return TrustResult::Unreadable;
    // Several keys may share an id, so one that fails does not settle the matter; the first that
    // verifies does.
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
    // A signature beside the file decides even when it is bad. The installed path's signature is
    // consulted just when none lies there.
    if (beside != TrustResult::NoSignature) return beside;
    return VerifyWithSignatureFile(file, ToPosixPath(installedPath) + ".minisig");
}

TrustResult VerifyCodeSignature(WStringView windowsPath) { return VerifyCodeSignature(CodeFile(windowsPath)); }

}  // namespace halvex
