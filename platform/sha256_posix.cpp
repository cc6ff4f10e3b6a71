#include "platform/sha256.h"

#include <sodium.h>

namespace halvex {

struct Sha256::State {
    crypto_hash_sha256_state hash;
};

Sha256::Sha256() : state_(std::make_unique<State>()) { crypto_hash_sha256_init(&state_->hash); }

Sha256::~Sha256() = default;

void Sha256::Update(const void* bytes, std::size_t length) {
    crypto_hash_sha256_update(&state_->hash, static_cast<const unsigned char*>(bytes), length);
}

bool Sha256::Final(Sha256Digest& digest) {
    crypto_hash_sha256_final(&state_->hash, digest.data());
    crypto_hash_sha256_init(&state_->hash);
    return true;
}

}  // namespace halvex
