// Direct reads and writes of the registry stores, below the records.
#pragma once

#include <optional>
#include <vector>

#include "platform/registry.h"

namespace halvex::test {

// The helpers below pass this root handle on and close only the keys they opened themselves.
inline RegistryKey Root(RegistryRoot root) { return RegistryRootKey(root); }

// The bytes of a value, read as support staff would (read access only).
inline std::optional<std::vector<uint8_t>> ReadRaw(RegistryRoot root, WStringView keyPath, WStringView name,
                                                   uint32_t* type = nullptr) {
    RegistryKey key = nullptr;
    if (RegistryOpenKey(Root(root), keyPath, kKeyRead, &key) != kErrorSuccess) return std::nullopt;
    // A value longer than 4096 bytes makes the query fail and so reads as nullopt, just like a
    // missing key or value. Tests that store more need another way to read it.
    std::vector<uint8_t> data(4096);
    auto bytes = static_cast<uint32_t>(data.size());
    const int error = RegistryQueryValue(key, name, type, data.data(), &bytes);
    RegistryCloseKey(key);
    if (error != kErrorSuccess) return std::nullopt;
    // The query has replaced the buffer size by the length of the data. A value without data
    // therefore gives an empty vector, which differs from nullopt.
    data.resize(bytes);
    return data;
}

// False means that the key could not be opened for reading, whatever the reason, not strictly that
// it is absent.
inline bool KeyExists(RegistryRoot root, WStringView keyPath) {
    RegistryKey key = nullptr;
    if (RegistryOpenKey(Root(root), keyPath, kKeyRead, &key) != kErrorSuccess) return false;
    RegistryCloseKey(key);
    return true;
}

// Missing keys on the path are made as lasting ones, and the value is stored as kRegSz whatever
// the bytes are, so odd lengths or missing terminators can be planted.
inline bool WriteRaw(RegistryRoot root, WStringView keyPath, WStringView name, const std::vector<uint8_t>& data) {
    RegistryKey key = nullptr;
    if (RegistryCreateKey(Root(root), keyPath, kRegOptionNonVolatile, kKeyAllAccess, &key) != kErrorSuccess)
        return false;
    const int error = RegistrySetValue(key, name, kRegSz, data.data(), static_cast<uint32_t>(data.size()));
    RegistryCloseKey(key);
    return error == kErrorSuccess;
}

// UTF-16LE bytes of `text`, with a terminating zero when asked.
inline std::vector<uint8_t> Utf16Le(WStringView text, bool terminator = false) {
    std::vector<uint8_t> bytes;
    // The low byte goes first: U+4E2D becomes 2D 4E. The loop follows the view's length, so zeros
    // inside the text are kept.
    for (char16_t unit : text) {
        bytes.push_back(static_cast<uint8_t>(unit & 0xFF));
        bytes.push_back(static_cast<uint8_t>(unit >> 8));
    }
    if (terminator) bytes.insert(bytes.end(), {0, 0});
    return bytes;
}

}  // namespace halvex::test
