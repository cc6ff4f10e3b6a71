// The registry: keys by path under two roots, REG_SZ values, volatile keys.
// On Windows: advapi32 in the 32-bit view (KEY_WOW64_32KEY), volatile keys made with
// REG_OPTION_VOLATILE; a root "may be written" when Windows grants the access asked for,
// and the results are the system's own error numbers.
// On Linux: SQLite, one database file per root (HALVEX_MACHINE_REGISTRY for
// HKEY_LOCAL_MACHINE, HALVEX_USER_REGISTRY for HKEY_CURRENT_USER). A root "may be
// written" when its database opens for writing. A volatile key carries the boot id
// (HALVEX_BOOT_ID, else the kernel's) and counts as absent in any other boot. Every
// write is one transaction; key and value names are only ever bound as statement
// parameters.
// On both, key and value names compare without regard to ASCII case and keep the case
// they were made with, and a path with an empty part is refused (kErrorBadPathname).
#pragma once

#include <cstdint>
#include <vector>

#include "platform/directory.h"  // the Windows error numbers shared by the platform layer
#include "platform/text.h"

namespace halvex {

// Results beside those of directory.h, with their Windows numbers.
inline constexpr int kErrorInvalidHandle = 6;           // ERROR_INVALID_HANDLE
inline constexpr int kErrorBadPathname = 161;           // ERROR_BAD_PATHNAME
inline constexpr int kErrorMoreData = 234;              // ERROR_MORE_DATA
inline constexpr int kErrorBadDb = 1009;                // ERROR_BADDB: the store is not a database
inline constexpr int kErrorRegistryIo = 1016;           // ERROR_REGISTRY_IO_FAILED: locked or unreadable
inline constexpr int kErrorChildMustBeVolatile = 1021;  // ERROR_CHILD_MUST_BE_VOLATILE

// Access rights (REGSAM) and the parts of them that this layer tells apart.
inline constexpr uint32_t kKeyQueryValue = 0x0001;
inline constexpr uint32_t kKeySetValue = 0x0002;
inline constexpr uint32_t kKeyCreateSubKey = 0x0004;
inline constexpr uint32_t kKeyRead = 0x20019;
inline constexpr uint32_t kKeyAllAccess = 0xF003F;

// Options of a key that is created.
inline constexpr uint32_t kRegOptionNonVolatile = 0;
inline constexpr uint32_t kRegOptionVolatile = 1;

// Value types.
inline constexpr uint32_t kRegNone = 0;
inline constexpr uint32_t kRegSz = 1;
inline constexpr uint32_t kRegBinary = 3;
inline constexpr uint32_t kRegDword = 4;

enum class RegistryRoot { LocalMachine, CurrentUser };

struct RegistryKeyObject;
using RegistryKey = RegistryKeyObject*;  // HKEY

// The predefined handle of a root (HKEY_LOCAL_MACHINE, HKEY_CURRENT_USER); it needs
// no closing.
RegistryKey RegistryRootKey(RegistryRoot root);

// RegOpenKeyExW: opens `subKey` ("A\B\C", or empty for `parent` itself). Asking for the
// right to set values or create subkeys fails with kErrorAccessDenied when the root's
// store cannot be written. kErrorFileNotFound when the key does not exist.
int RegistryOpenKey(RegistryKey parent, WStringView subKey, uint32_t access, RegistryKey* result);

// RegCreateKeyExW: opens `subKey`, creating it and every missing key above it, each
// with `options` (on Linux in one transaction). `options` applies only to keys that are
// made; a lasting key cannot be made below a volatile one.
int RegistryCreateKey(RegistryKey parent, WStringView subKey, uint32_t options, uint32_t access,
                      RegistryKey* result);

// RegQueryValueExW: `type` and `data` may be null. `*dataBytes` gives the room in `data`
// and receives the stored length; data that does not fit gives kErrorMoreData and
// leaves `data` untouched.
int RegistryQueryValue(RegistryKey key, WStringView valueName, uint32_t* type, void* data,
                       uint32_t* dataBytes);

// RegSetValueExW: stores the bytes exactly as given.
int RegistrySetValue(RegistryKey key, WStringView valueName, uint32_t type, const void* data,
                     uint32_t dataBytes);

// RegCloseKey.
int RegistryCloseKey(RegistryKey key);

// The subkeys (RegEnumKeyExW) and values (RegEnumValueW) of a key, in name order,
// volatile keys of another boot left out.
struct RegistryValue {
    WString name;
    uint32_t type = kRegNone;
    std::vector<uint8_t> data;
};
int RegistryEnumKeys(RegistryKey key, std::vector<WString>& names);
int RegistryEnumValues(RegistryKey key, std::vector<RegistryValue>& values);

}  // namespace halvex
