#include "platform/sha256.h"

#include <windows.h>
#include <bcrypt.h>

#include "platform/system_dll_win.h"

namespace halvex {

// The hash object of the system's provider; a failure anywhere makes Final false.
struct Sha256::State {
    BCRYPT_ALG_HANDLE algorithm = nullptr;
    BCRYPT_HASH_HANDLE hash = nullptr;
    bool failed = false;

    void Open() {
        hash = nullptr;
        failed = algorithm == nullptr || BCryptCreateHash(algorithm, &hash, nullptr, 0, nullptr, 0, 0) != 0;
    }
};

Sha256::Sha256() : state_(std::make_unique<State>()) {
    if (BCryptOpenAlgorithmProvider(&state_->algorithm, BCRYPT_SHA256_ALGORITHM, nullptr, 0) != 0)
        state_->algorithm = nullptr;
    state_->Open();
}

Sha256::~Sha256() {
    if (state_->hash != nullptr) BCryptDestroyHash(state_->hash);
    if (state_->algorithm != nullptr) BCryptCloseAlgorithmProvider(state_->algorithm, 0);
}

void Sha256::Update(const void* bytes, std::size_t length) {
    auto* next = static_cast<unsigned char*>(const_cast<void*>(bytes));
    while (!state_->failed && length > 0) {
        const ULONG piece = length > 0x40000000 ? 0x40000000 : static_cast<ULONG>(length);
        if (BCryptHashData(state_->hash, next, piece, 0) != 0) state_->failed = true;
        next += piece;
        length -= piece;
    }
}

bool Sha256::Final(Sha256Digest& digest) {
    const bool ok = !state_->failed && BCryptFinishHash(state_->hash, digest.data(), digest.size(), 0) == 0;
    if (state_->hash != nullptr) BCryptDestroyHash(state_->hash);
    state_->Open();
    return ok;
}

}  // namespace halvex
