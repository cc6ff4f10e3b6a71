#include "platform/registry.h"

#include <windows.h>

#include <algorithm>
#include <cstring>
#include <string>

#include "platform/win_text.h"

namespace halvex {
namespace {

// The installer is a 32-bit program and its records live in the 32-bit view of the
// registry, whatever the system's width; the view is named on every open so a handle
// never depends on how the process was started.
constexpr REGSAM kView = KEY_WOW64_32KEY;

HKEY Native(RegistryKey key) { return reinterpret_cast<HKEY>(key); }
RegistryKey Ours(HKEY key) { return reinterpret_cast<RegistryKey>(key); }

// An empty part ("A\\B", "\A", "A\") is refused before the system sees the path, with
// the result the header promises on every form.
bool IsValidPath(WStringView path) {
    if (path.empty()) return true;
    if (path.front() == u'\\' || path.back() == u'\\') return false;
    return path.find(u"\\\\") == WStringView::npos;
}

bool NameOrder(WStringView a, WStringView b) { return ToUpperAscii(a) < ToUpperAscii(b); }

}  // namespace

RegistryKey RegistryRootKey(RegistryRoot root) {
    return Ours(root == RegistryRoot::LocalMachine ? HKEY_LOCAL_MACHINE : HKEY_CURRENT_USER);
}

int RegistryOpenKey(RegistryKey parent, WStringView subKey, uint32_t access, RegistryKey* result) {
    if (result == nullptr) return kErrorInvalidHandle;
    *result = nullptr;
    if (parent == nullptr) return kErrorInvalidHandle;
    if (!IsValidPath(subKey)) return kErrorBadPathname;
    HKEY key = nullptr;
    const LSTATUS error = ::RegOpenKeyExW(Native(parent), ToWide(subKey).c_str(), 0, access | kView, &key);
    if (error == ERROR_SUCCESS) *result = Ours(key);
    return static_cast<int>(error);
}

int RegistryCreateKey(RegistryKey parent, WStringView subKey, uint32_t options, uint32_t access,
                      RegistryKey* result) {
    if (result == nullptr) return kErrorInvalidHandle;
    *result = nullptr;
    if (parent == nullptr) return kErrorInvalidHandle;
    if (!IsValidPath(subKey)) return kErrorBadPathname;
    HKEY key = nullptr;
    const DWORD keyOptions = (options & kRegOptionVolatile) != 0 ? REG_OPTION_VOLATILE : REG_OPTION_NON_VOLATILE;
    const LSTATUS error = ::RegCreateKeyExW(Native(parent), ToWide(subKey).c_str(), 0, nullptr, keyOptions,
                                            access | kView, nullptr, &key, nullptr);
    if (error == ERROR_SUCCESS) *result = Ours(key);
    return static_cast<int>(error);
}

int RegistryQueryValue(RegistryKey key, WStringView valueName, uint32_t* type, void* data,
                       uint32_t* dataBytes) {
    if (key == nullptr) return kErrorInvalidHandle;
    if (data != nullptr && dataBytes == nullptr) return kErrorInvalidHandle;
    const std::wstring name = ToWide(valueName);
    DWORD valueType = REG_NONE;
    if (data == nullptr) {
        DWORD size = 0;
        const LSTATUS error = ::RegQueryValueExW(Native(key), name.c_str(), nullptr, &valueType, nullptr, &size);
        if (error != ERROR_SUCCESS) return static_cast<int>(error);
        if (type != nullptr) *type = valueType;
        if (dataBytes != nullptr) *dataBytes = size;
        return kErrorSuccess;
    }
    // Windows leaves a buffer that was too small in an undefined state; the caller's
    // stays untouched, so the value is read into room of the same size first.
    std::string room(*dataBytes, '\0');
    DWORD size = *dataBytes;
    const LSTATUS error = ::RegQueryValueExW(Native(key), name.c_str(), nullptr, &valueType,
                                             reinterpret_cast<BYTE*>(room.data()), &size);
    if (error == ERROR_MORE_DATA) {
        *dataBytes = size;
        return kErrorMoreData;
    }
    if (error != ERROR_SUCCESS) return static_cast<int>(error);
    std::memcpy(data, room.data(), size);
    if (type != nullptr) *type = valueType;
    *dataBytes = size;
    return kErrorSuccess;
}

int RegistrySetValue(RegistryKey key, WStringView valueName, uint32_t type, const void* data,
                     uint32_t dataBytes) {
    if (key == nullptr) return kErrorInvalidHandle;
    if (data == nullptr && dataBytes != 0) return kErrorInvalidHandle;
    const std::wstring name = ToWide(valueName);
    if (type == REG_SZ || type == REG_EXPAND_SZ || type == REG_MULTI_SZ) {
        // The system counts a terminator into text that lacks one when the unit after the
        // data in memory happens to be zero (it reads past the data to see). The bytes
        // are passed with a non-zero unit after them, so exactly they are stored.
        std::string copy = data != nullptr ? std::string(static_cast<const char*>(data), dataBytes) : std::string();
        copy.append("\xFF\xFF", 2);
        return static_cast<int>(::RegSetValueExW(Native(key), name.c_str(), 0, type,
                                                 reinterpret_cast<const BYTE*>(copy.data()), dataBytes));
    }
    return static_cast<int>(::RegSetValueExW(Native(key), name.c_str(), 0, type, static_cast<const BYTE*>(data),
                                             dataBytes));
}

int RegistryCloseKey(RegistryKey key) {
    if (key == nullptr) return kErrorInvalidHandle;
    const HKEY native = Native(key);
    if (native == HKEY_LOCAL_MACHINE || native == HKEY_CURRENT_USER) return kErrorSuccess;
    return static_cast<int>(::RegCloseKey(native));
}

int RegistryEnumKeys(RegistryKey key, std::vector<WString>& names) {
    names.clear();
    if (key == nullptr) return kErrorInvalidHandle;
    DWORD count = 0;
    DWORD longest = 0;
    LSTATUS error = ::RegQueryInfoKeyW(Native(key), nullptr, nullptr, nullptr, &count, &longest, nullptr, nullptr,
                                       nullptr, nullptr, nullptr, nullptr);
    if (error != ERROR_SUCCESS) return static_cast<int>(error);
    std::wstring name(longest + 1, L'\0');
    for (DWORD index = 0;; ++index) {
        DWORD length = static_cast<DWORD>(name.size());
        error = ::RegEnumKeyExW(Native(key), index, name.data(), &length, nullptr, nullptr, nullptr, nullptr);
        if (error == ERROR_NO_MORE_ITEMS) break;
        if (error == ERROR_MORE_DATA) {  // a longer key was made meanwhile
            name.resize(name.size() * 2);
            --index;
            continue;
        }
        if (error != ERROR_SUCCESS) return static_cast<int>(error);
        names.push_back(FromWide(name.data(), length));
    }
    std::sort(names.begin(), names.end(), NameOrder);
    return kErrorSuccess;
}

int RegistryEnumValues(RegistryKey key, std::vector<RegistryValue>& values) {
    values.clear();
    if (key == nullptr) return kErrorInvalidHandle;
    DWORD longestName = 0;
    DWORD longestData = 0;
    LSTATUS error = ::RegQueryInfoKeyW(Native(key), nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr,
                                       &longestName, &longestData, nullptr, nullptr);
    if (error != ERROR_SUCCESS) return static_cast<int>(error);
    std::wstring name(longestName + 1, L'\0');
    // Never an empty buffer: without one RegEnumValueW answers a value that gained data
    // since the query above with success and the data's size, not with ERROR_MORE_DATA.
    std::vector<uint8_t> data(std::max<DWORD>(longestData, 1));
    for (DWORD index = 0;; ++index) {
        DWORD nameLength = static_cast<DWORD>(name.size());
        DWORD dataBytes = static_cast<DWORD>(data.size());
        DWORD type = REG_NONE;
        error = ::RegEnumValueW(Native(key), index, name.data(), &nameLength, nullptr, &type, data.data(), &dataBytes);
        if (error == ERROR_NO_MORE_ITEMS) break;
        if (error == ERROR_MORE_DATA) {  // a longer value was written meanwhile
            name.resize(name.size() * 2);
            data.resize(std::max<std::size_t>(dataBytes, data.size() * 2 + 16));
            --index;
            continue;
        }
        if (error != ERROR_SUCCESS) return static_cast<int>(error);
        values.push_back({FromWide(name.data(), nameLength), type,
                          std::vector<uint8_t>(data.begin(), data.begin() + dataBytes)});
    }
    std::sort(values.begin(), values.end(),
              [](const RegistryValue& a, const RegistryValue& b) { return NameOrder(a.name, b.name); });
    return kErrorSuccess;
}

}  // namespace halvex
