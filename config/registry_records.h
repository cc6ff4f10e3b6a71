// The registry records of the installer: the plug-in registry key with the install root
// ("setup_path") and one subkey per installed plug-in holding its "version" (and the
// "serial" of the signed manifest it was installed from, when it had one), under
// HKEY_LOCAL_MACHINE for a process with administrator rights and HKEY_CURRENT_USER
// otherwise; and the volatile marker key that the main window leaves while it runs.
#pragma once

#include <cstdint>

#include "platform/registry.h"
#include "platform/text.h"

namespace halvex {

inline constexpr char16_t kPluginRegistryKey[] = u"SOFTWARE\\HALVEX\\R4SOFT";
inline constexpr char16_t kMarkerRegistryKey[] = u"SOFTWARE\\TOLK\\R4SOFT";
inline constexpr char16_t kSetupPathValue[] = u"setup_path";
inline constexpr char16_t kVersionValue[] = u"version";
inline constexpr char16_t kSerialValue[] = u"serial";

// Read limits in characters, terminator included: 259 characters of "setup_path" and
// 19 of "version" are read, longer data reads as absent.
inline constexpr std::size_t kSetupPathCapacity = 260;
inline constexpr std::size_t kVersionCapacity = 20;
inline constexpr std::size_t kSerialCapacity = 21;

// True when HKEY_LOCAL_MACHINE\SOFTWARE opens with full access.
bool HasAdminRights();

// Creates (or opens) the marker key as a volatile key under HKEY_LOCAL_MACHINE and sets
// its "version" to the six bytes of the characters 1, 2, 3. False when either fails.
bool WriteVolatileMarker();

// The shared registry object over the plug-in registry key: one per process, made on
// first use, destroyed by the main window.
class CRegistry {
public:
    // Made on first use: chooses the root and opens the plug-in registry key under it
    // (a missing key is not created here).
    static CRegistry* Instance();
    // Closes the key and deletes the shared object.
    static void Destroy();

    bool IsOpen() const { return opened; }
    // Chooses the root again and creates or opens the plug-in registry key under it.
    bool CreateKey();
    bool WriteSetupPath(WStringView path);
    // False (and `path` unchanged) when there is no key, no value, or more than 259
    // characters of data.
    bool ReadSetupPath(WString& path);
    bool HasPlugin(WStringView abbreviation);
    // False (and `version` unchanged) when the subkey or the value is missing, or the
    // data is longer than 19 characters.
    bool ReadVersion(WStringView abbreviation, WString& version);
    bool WriteVersion(WStringView abbreviation, WStringView version);
    // The highest manifest serial accepted for the plug-in; 0 when none is recorded or
    // the record is not a decimal number.
    uint64_t ReadSerial(WStringView abbreviation);
    bool WriteSerial(WStringView abbreviation, uint64_t serial);

    CRegistry(const CRegistry&) = delete;
    CRegistry& operator=(const CRegistry&) = delete;

private:
    CRegistry() = default;
    ~CRegistry();
    bool ReadPluginValue(WStringView abbreviation, WStringView name, std::size_t capacity, WString& text);
    bool WritePluginValue(WStringView abbreviation, WStringView name, WStringView text);

    RegistryKey key = nullptr;  // the open plug-in registry key, or none
    bool opened = false;
};

}  // namespace halvex
