// BCryptCreateHash / BCryptHashData / BCryptFinishHash with BCRYPT_SHA256_ALGORITHM: a
// SHA-256 hash fed in pieces, for the files a signed manifest names.
//
// Here libsodium's crypto_hash_sha256 computes it; the Windows form asks the system's
// CNG provider, which every supported Windows has.
#pragma once

#include <array>
#include <cstddef>
#include <memory>

namespace halvex {

using Sha256Digest = std::array<unsigned char, 32>;

class Sha256 {
public:
    Sha256();
    ~Sha256();
    Sha256(const Sha256&) = delete;
    Sha256& operator=(const Sha256&) = delete;

    void Update(const void* bytes, std::size_t length);
    // The digest of everything fed so far; the hash starts again empty. False when the
    // system could not compute it.
    bool Final(Sha256Digest& digest);

private:
    struct State;
    std::unique_ptr<State> state_;
};

}  // namespace halvex
