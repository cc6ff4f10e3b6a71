#include "config/registry_records.h"

#include <cstdint>
#include <string>
#include <vector>

namespace halvex {
namespace {

CRegistry* gRegistry = nullptr;

RegistryKey ChooseRoot() {
    return RegistryRootKey(HasAdminRights() ? RegistryRoot::LocalMachine : RegistryRoot::CurrentUser);
}

// REG_SZ data: the UTF-16LE code units, two bytes each, no terminating zero.
bool WriteText(RegistryKey key, WStringView name, WStringView text) {
    std::vector<uint8_t> data;
    data.reserve(text.size() * 2);
    for (char16_t unit : text) {
        data.push_back(static_cast<uint8_t>(unit & 0xFF));
        data.push_back(static_cast<uint8_t>(unit >> 8));
    }
    return RegistrySetValue(key, name, kRegSz, data.data(), static_cast<uint32_t>(data.size())) == kErrorSuccess;
}

// Reads into a zero-filled room of `capacity` characters, offering capacity - 1 of them;
// the text ends at the first zero character, so data with or without a terminator reads
// the same. Data that does not fit, or any error, leaves `text` unchanged.
bool ReadText(RegistryKey key, WStringView name, std::size_t capacity, WString& text) {
    std::vector<uint8_t> room(capacity * 2, 0);
    auto bytes = static_cast<uint32_t>((capacity - 1) * 2);
    uint32_t type = kRegNone;
    if (RegistryQueryValue(key, name, &type, room.data(), &bytes) != kErrorSuccess) return false;
    WString result;
    for (std::size_t i = 0; i + 1 < room.size(); i += 2) {
        const auto unit = static_cast<char16_t>(room[i] | (room[i + 1] << 8));
        if (unit == 0) break;
        result.push_back(unit);
    }
    text = std::move(result);
    return true;
}

}  // namespace

bool HasAdminRights() {
    RegistryKey software = nullptr;
    if (RegistryOpenKey(RegistryRootKey(RegistryRoot::LocalMachine), u"SOFTWARE", kKeyAllAccess, &software) !=
        kErrorSuccess)
        return false;
    RegistryCloseKey(software);
    return true;
}

bool WriteVolatileMarker() {
    RegistryKey marker = nullptr;
    if (RegistryCreateKey(RegistryRootKey(RegistryRoot::LocalMachine), kMarkerRegistryKey, kRegOptionVolatile,
                          kKeyAllAccess, &marker) != kErrorSuccess)
        return false;
    const bool written = WriteText(marker, kVersionValue, u"123");
    RegistryCloseKey(marker);
    return written;
}

CRegistry* CRegistry::Instance() {
    if (gRegistry != nullptr) return gRegistry;
    gRegistry = new CRegistry();
    RegistryKey opened = nullptr;
    if (RegistryOpenKey(ChooseRoot(), kPluginRegistryKey, kKeyAllAccess, &opened) == kErrorSuccess) {
        gRegistry->key = opened;
        gRegistry->opened = true;
    }
    return gRegistry;
}

void CRegistry::Destroy() {
    delete gRegistry;
    gRegistry = nullptr;
}

CRegistry::~CRegistry() {
    if (key != nullptr) RegistryCloseKey(key);
}

bool CRegistry::CreateKey() {
    RegistryKey created = nullptr;
    if (RegistryCreateKey(ChooseRoot(), kPluginRegistryKey, kRegOptionNonVolatile, kKeyAllAccess, &created) !=
        kErrorSuccess)
        return false;
    if (key != nullptr) RegistryCloseKey(key);
    key = created;
    opened = true;
    return true;
}

bool CRegistry::WriteSetupPath(WStringView path) {
    if (key == nullptr) return false;
    return WriteText(key, kSetupPathValue, path);
}

bool CRegistry::ReadSetupPath(WString& path) {
    if (key == nullptr) return false;
    return ReadText(key, kSetupPathValue, kSetupPathCapacity, path);
}

bool CRegistry::HasPlugin(WStringView abbreviation) {
    if (key == nullptr) return false;
    RegistryKey plugin = nullptr;
    if (RegistryOpenKey(key, abbreviation, kKeyAllAccess, &plugin) != kErrorSuccess) return false;
    RegistryCloseKey(plugin);
    return true;
}

bool CRegistry::ReadPluginValue(WStringView abbreviation, WStringView name, std::size_t capacity, WString& text) {
    if (key == nullptr) return false;
    RegistryKey plugin = nullptr;
    if (RegistryOpenKey(key, abbreviation, kKeyAllAccess, &plugin) != kErrorSuccess) return false;
    const bool read = ReadText(plugin, name, capacity, text);
    RegistryCloseKey(plugin);
    return read;
}

bool CRegistry::WritePluginValue(WStringView abbreviation, WStringView name, WStringView text) {
    if (key == nullptr) return false;
    RegistryKey plugin = nullptr;
    if (RegistryCreateKey(key, abbreviation, kRegOptionNonVolatile, kKeyAllAccess, &plugin) != kErrorSuccess)
        return false;
    const bool written = WriteText(plugin, name, text);
    RegistryCloseKey(plugin);
    return written;
}

bool CRegistry::ReadVersion(WStringView abbreviation, WString& version) {
    return ReadPluginValue(abbreviation, kVersionValue, kVersionCapacity, version);
}

bool CRegistry::WriteVersion(WStringView abbreviation, WStringView version) {
    return WritePluginValue(abbreviation, kVersionValue, version);
}

uint64_t CRegistry::ReadSerial(WStringView abbreviation) {
    WString text;
    if (!ReadPluginValue(abbreviation, kSerialValue, kSerialCapacity, text) || text.empty()) return 0;
    uint64_t serial = 0;
    for (char16_t c : text) {
        if (c < u'0' || c > u'9' || serial > (UINT64_MAX - 9) / 10) return 0;
        serial = serial * 10 + static_cast<uint64_t>(c - u'0');
    }
    return serial;
}

bool CRegistry::WriteSerial(WStringView abbreviation, uint64_t serial) {
    return WritePluginValue(abbreviation, kSerialValue, Utf8ToUtf16(std::to_string(serial)));
}

}  // namespace halvex
