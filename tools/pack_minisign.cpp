/*
 * Reads an unencrypted minisign secret key and writes minisign signature files with libsodium.
 * LoadMinisignSecretKey decodes the key line, checks its form and fills a MinisignSecretKey;
 * WriteMinisignSignature hashes a file in blocks, signs the hash, then signs that signature
 * together with the trusted comment. Both set up libsodium themselves, so neither depends on an
 * earlier call for that.
 */
#include "tools/pack_minisign.h"

#include <sodium.h>

#include <cstring>
#include <fstream>
#include <iterator>
#include <vector>

namespace halvex {
namespace {

// Layout of the decoded secret-key line: signature algorithm "Ed", KDF algorithm ("\0\0"
// unencrypted, "Sc" scrypt), checksum algorithm "B2", KDF salt, opslimit, memlimit,
// then key id, secret key and checksum.
constexpr std::size_t kSaltBytes = 32;
constexpr std::size_t kKdfOffset = 2;
// The offsets add up from the layout above: key id at 54, secret key at 62, checksum at 126, and
// 158 bytes in all.
constexpr std::size_t kKeyIdOffset = 2 + 2 + 2 + kSaltBytes + 8 + 8;
constexpr std::size_t kSecretOffset = kKeyIdOffset + 8;
constexpr std::size_t kChecksumOffset = kSecretOffset + crypto_sign_SECRETKEYBYTES;
constexpr std::size_t kSecretKeyBytes = kChecksumOffset + 32;
constexpr std::size_t kBlockBytes = 65536;

std::string Base64(const unsigned char* bytes, std::size_t length) {
    // The encoded length includes the final zero byte, which the resize below cuts off again. The
    // 74 bytes of a signature need 101 here and leave 100 characters.
    std::string text(sodium_base64_ENCODED_LEN(length, sodium_base64_VARIANT_ORIGINAL), '\0');
    sodium_bin2base64(text.data(), text.size(), bytes, length, sodium_base64_VARIANT_ORIGINAL);
    text.resize(std::strlen(text.c_str()));
    return text;
}

bool InitSodium(std::string& error) {
    // sodium_init returns 1 when it has already run, so only a negative result is a failure and
    // repeated calls do no harm.
    if (sodium_init() < 0) {
        error = "libsodium cannot be initialised";
        return false;
    }
    return true;
}

}  // namespace

bool LoadMinisignSecretKey(const std::filesystem::path& path, MinisignSecretKey& key, std::string& error) {
    if (!InitSodium(error)) return false;
    std::ifstream in(path, std::ios::binary);
    std::string comment, line;
    if (!in || !std::getline(in, comment) || !std::getline(in, line)) {
        error = "the secret key file \"" + path.string() + "\" cannot be read";
        return false;
    }
    // Binary mode keeps the CR of a file with CR LF line ends, and the decoder, told to ignore no
    // characters, would refuse it.
    if (!line.empty() && line.back() == '\r') line.pop_back();
    std::vector<unsigned char> bytes(kSecretKeyBytes + 3);
    std::size_t length = 0;
    // With no end pointer given, the decoder also fails on characters left over after the Base64
    // text. The length is tested before the bytes are looked at, and a line that decodes to 159
    // bytes is refused as well.
    if (!comment.starts_with("untrusted comment:") ||
        sodium_base642bin(bytes.data(), bytes.size(), line.data(), line.size(), nullptr, &length, nullptr,
                          sodium_base64_VARIANT_ORIGINAL) != 0 ||
        length != kSecretKeyBytes || bytes[0] != 'E' || bytes[1] != 'd' || bytes[4] != 'B' || bytes[5] != '2') {
        error = "the file \"" + path.string() + "\" is not a minisign secret key";
        return false;
    }
    // Anything but two zero bytes names a key derivation, which means the key bytes further on are
    // scrambled and cannot be used as they stand.
    if (bytes[kKdfOffset] != 0 || bytes[kKdfOffset + 1] != 0) {
        error = "the secret key \"" + path.string() +
                "\" is encrypted with a password; make an unencrypted key with minisign -G -W";
        // sodium_memzero is not optimised away, as a memset on a buffer about to be freed may be.
        sodium_memzero(bytes.data(), bytes.size());
        return false;
    }
    std::memcpy(key.keyId.data(), bytes.data() + kKeyIdOffset, key.keyId.size());
    std::memcpy(key.secretKey.data(), bytes.data() + kSecretOffset, key.secretKey.size());
    sodium_memzero(bytes.data(), bytes.size());

    // The public half must be the one the seed gives.
    std::array<unsigned char, crypto_sign_PUBLICKEYBYTES> publicKey;
    std::array<unsigned char, crypto_sign_SECRETKEYBYTES> derived;
    // The seed is the first 32 bytes of the secret key, and libsodium derives the 64-byte form,
    // seed then public key, from it. The seeds agree by construction, so the comparison really
    // tests the public half. Signatures made with a wrong one would not verify.
    crypto_sign_seed_keypair(publicKey.data(), derived.data(), key.secretKey.data());
    bool match = sodium_memcmp(derived.data(), key.secretKey.data(), derived.size()) == 0;
    sodium_memzero(derived.data(), derived.size());
    if (!match) {
        error = "the secret key \"" + path.string() + "\" is damaged: its halves do not match";
        // The caller's key was already filled in above, so it is wiped to leave nothing to sign
        // with after a failure.
        sodium_memzero(key.secretKey.data(), key.secretKey.size());
        return false;
    }
    return true;
}

bool WriteMinisignSignature(const MinisignSecretKey& key, const std::filesystem::path& file,
                            const std::filesystem::path& signaturePath, std::string& error, std::time_t timestamp) {
    if (!InitSodium(error)) return false;

    // BLAKE2b-512 of the file, streamed.
    std::ifstream in(file, std::ios::binary);
    if (!in) {
        error = "the file \"" + file.string() + "\" cannot be read for signing";
        return false;
    }
    crypto_generichash_state state;
    crypto_generichash_init(&state, nullptr, 0, crypto_generichash_BYTES_MAX);
    std::vector<char> block(kBlockBytes);
    // The last read comes up short and ends the loop, but its bytes still count: a file of 70000
    // bytes is hashed as 65536 and then 4464. An empty file gives one update of no bytes.
    while (in) {
        in.read(block.data(), static_cast<std::streamsize>(block.size()));
        crypto_generichash_update(&state, reinterpret_cast<const unsigned char*>(block.data()),
                                  static_cast<unsigned long long>(in.gcount()));
    }
    // Reaching the end sets the fail bit as well, so only the bad bit tells a read error from a
    // normal end.
    if (in.bad()) {
        error = "the file \"" + file.string() + "\" cannot be read for signing";
        return false;
    }
    std::array<unsigned char, crypto_generichash_BYTES_MAX> hash;
    crypto_generichash_final(&state, hash.data(), hash.size());

    // "ED", key id, signature of the hash.
    std::array<unsigned char, 2 + 8 + crypto_sign_BYTES> signature;
    // "ED" marks a signature over the hash, unlike the "Ed" in the key file. The signature proper
    // starts at byte 10, after two bytes of algorithm and eight of key id.
    signature[0] = 'E';
    signature[1] = 'D';
    std::memcpy(signature.data() + 2, key.keyId.data(), key.keyId.size());
    crypto_sign_detached(signature.data() + 10, nullptr, hash.data(), hash.size(), key.secretKey.data());

    // The global signature covers the signature bytes and the trusted comment.
    std::string trusted = "timestamp:" + std::to_string(static_cast<unsigned long>(timestamp)) +
                          "\tfile:" + file.filename().string() + "\thashed";
    // Takes only the 64 signature bytes, without algorithm and key id, then the comment without
    // its "trusted comment: " label. The same string is written to the file below; if the two
    // differed by a byte, the global signature would not verify.
    std::vector<unsigned char> global(signature.begin() + 10, signature.end());
    global.insert(global.end(), trusted.begin(), trusted.end());
    std::array<unsigned char, crypto_sign_BYTES> globalSignature;
    crypto_sign_detached(globalSignature.data(), nullptr, global.data(), global.size(), key.secretKey.data());

    std::ofstream out(signaturePath, std::ios::binary | std::ios::trunc);
    out << "untrusted comment: signature from minisign secret key\n"
        << Base64(signature.data(), signature.size()) << "\n"
        << "trusted comment: " << trusted << "\n"
        << Base64(globalSignature.data(), globalSignature.size()) << "\n";
    // Closed before the test so that a failure while flushing is noticed too.
    out.close();
    if (!out) {
        error = "the signature \"" + signaturePath.string() + "\" cannot be written";
        return false;
    }
    return true;
}

}  // namespace halvex
