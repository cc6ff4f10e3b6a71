// The keys a signed manifest adds to "Update.ini", and the rules it must meet when the
// administrator asks for signed manifests (platform/signed_data.h).
//
// Before its first task the manifest names its plug-in, serial and expiry, one line
// each; after a task's action line (or in its place) comes the SHA-256 of the task's
// unpacked file:
//
//     plugin=KEY                     the plug-in key of the package folder
//     serial=N                       decimal, 1 to 18446744073709551615; never lower than
//                                    the serial accepted before for the plug-in
//     expires=2027-06-30T00:00:00Z   UTC, exactly this form; refused from then on
//     ...
//     sha256=64 hexadecimal digits (either case)
//
// A reader that does not know these keys passes over them: a line outside a task that
// is not "src" is dropped, and so is one after a task's action line.
#pragma once

#include <cstdint>
#include <ctime>
#include <optional>
#include <string>

#include "platform/sha256.h"
#include "platform/text.h"

namespace halvex {

inline constexpr char16_t kPluginKeyName[] = u"plugin";
inline constexpr char16_t kSerialKeyName[] = u"serial";
inline constexpr char16_t kExpiresKeyName[] = u"expires";
inline constexpr char16_t kSha256KeyName[] = u"sha256";

// "YYYY-MM-DDTHH:MM:SSZ" as seconds since 1970 (UTC); nullopt for any other text or a
// date that does not exist.
std::optional<std::int64_t> ParseUtcTime(std::string_view text);
std::string FormatUtcTime(std::int64_t seconds);

// A serial: 1 to 20 decimal digits, no sign or blank, not 0, within 64 bits.
std::optional<std::uint64_t> ParseSerial(std::string_view text);

// 64 hexadecimal digits.
std::optional<Sha256Digest> ParseSha256(std::string_view text);
std::string Sha256Text(const Sha256Digest& digest);

// The header lines of a manifest as read: each value, and how often its key came.
struct ManifestHeader {
    WString plugin;
    WString serial;
    WString expires;
    int pluginLines = 0;
    int serialLines = 0;
    int expiresLines = 0;

    // Takes the line's value when `key` is a header key; false for any other key.
    bool Take(WStringView key, WStringView value);
};

// Why a signed manifest's header is refused for plug-in `pluginKey` at time `now`, after
// serial `acceptedSerial` was accepted: the run log's line; nullopt when it is accepted,
// with its serial in `serial`.
std::optional<WString> ManifestHeaderRefusal(const ManifestHeader& header, WStringView pluginKey,
                                             std::uint64_t acceptedSerial, std::int64_t now, std::uint64_t& serial);

}  // namespace halvex
