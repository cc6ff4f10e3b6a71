#include "engine/signed_manifest.h"

#include <cstdio>

namespace halvex {
namespace {

bool AllDigits(std::string_view text) {
    for (char c : text)
        if (c < '0' || c > '9') return false;
    return !text.empty();
}

int Number(std::string_view text) {
    int value = 0;
    for (char c : text) value = value * 10 + (c - '0');
    return value;
}

// Days from 1970-01-01 to the given date of the proleptic Gregorian calendar.
std::int64_t DaysFromCivil(std::int64_t year, unsigned month, unsigned day) {
    year -= month <= 2;
    const std::int64_t era = (year >= 0 ? year : year - 399) / 400;
    const auto yearOfEra = static_cast<unsigned>(year - era * 400);
    const unsigned dayOfYear = (153 * (month + (month > 2 ? -3 : 9)) + 2) / 5 + day - 1;
    const unsigned dayOfEra = yearOfEra * 365 + yearOfEra / 4 - yearOfEra / 100 + dayOfYear;
    return era * 146097 + static_cast<std::int64_t>(dayOfEra) - 719468;
}

bool IsLeapYear(int year) { return (year % 4 == 0 && year % 100 != 0) || year % 400 == 0; }

int HexDigit(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

}  // namespace

std::optional<std::int64_t> ParseUtcTime(std::string_view text) {
    // 0123456789012345678 9
    // YYYY-MM-DDTHH:MM:SS Z
    if (text.size() != 20 || text[4] != '-' || text[7] != '-' || text[10] != 'T' || text[13] != ':' ||
        text[16] != ':' || text[19] != 'Z')
        return std::nullopt;
    const std::string_view parts[] = {text.substr(0, 4),  text.substr(5, 2),  text.substr(8, 2),
                                      text.substr(11, 2), text.substr(14, 2), text.substr(17, 2)};
    for (std::string_view part : parts)
        if (!AllDigits(part)) return std::nullopt;
    const int year = Number(parts[0]), month = Number(parts[1]), day = Number(parts[2]);
    const int hour = Number(parts[3]), minute = Number(parts[4]), second = Number(parts[5]);
    static constexpr int kMonthDays[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    if (month < 1 || month > 12 || day < 1) return std::nullopt;
    if (day > kMonthDays[month - 1] + (month == 2 && IsLeapYear(year) ? 1 : 0)) return std::nullopt;
    if (hour > 23 || minute > 59 || second > 59) return std::nullopt;
    return DaysFromCivil(year, static_cast<unsigned>(month), static_cast<unsigned>(day)) * 86400 + hour * 3600 +
           minute * 60 + second;
}

std::string FormatUtcTime(std::int64_t seconds) {
    // The inverse of DaysFromCivil.
    const std::int64_t days = (seconds >= 0 ? seconds : seconds - 86399) / 86400;
    const std::int64_t rest = seconds - days * 86400;
    const std::int64_t z = days + 719468;
    const std::int64_t era = (z >= 0 ? z : z - 146096) / 146097;
    const auto dayOfEra = static_cast<unsigned>(z - era * 146097);
    const unsigned yearOfEra = (dayOfEra - dayOfEra / 1460 + dayOfEra / 36524 - dayOfEra / 146096) / 365;
    const unsigned dayOfYear = dayOfEra - (365 * yearOfEra + yearOfEra / 4 - yearOfEra / 100);
    const unsigned mp = (5 * dayOfYear + 2) / 153;
    const unsigned day = dayOfYear - (153 * mp + 2) / 5 + 1;
    const unsigned month = mp < 10 ? mp + 3 : mp - 9;
    const std::int64_t year = static_cast<std::int64_t>(yearOfEra) + era * 400 + (month <= 2);
    char text[96];
    std::snprintf(text, sizeof text, "%04lld-%02u-%02uT%02lld:%02lld:%02lldZ", static_cast<long long>(year), month,
                  day, static_cast<long long>(rest / 3600), static_cast<long long>(rest / 60 % 60),
                  static_cast<long long>(rest % 60));
    return text;
}

std::optional<std::uint64_t> ParseSerial(std::string_view text) {
    if (!AllDigits(text) || text.size() > 20) return std::nullopt;
    std::uint64_t value = 0;
    for (char c : text) {
        const auto digit = static_cast<std::uint64_t>(c - '0');
        if (value > (UINT64_MAX - digit) / 10) return std::nullopt;
        value = value * 10 + digit;
    }
    if (value == 0) return std::nullopt;
    return value;
}

std::optional<Sha256Digest> ParseSha256(std::string_view text) {
    Sha256Digest digest{};
    if (text.size() != 2 * digest.size()) return std::nullopt;
    for (std::size_t i = 0; i < digest.size(); ++i) {
        const int high = HexDigit(text[2 * i]);
        const int low = HexDigit(text[2 * i + 1]);
        if (high < 0 || low < 0) return std::nullopt;
        digest[i] = static_cast<unsigned char>(high << 4 | low);
    }
    return digest;
}

std::string Sha256Text(const Sha256Digest& digest) {
    static constexpr char kDigits[] = "0123456789abcdef";
    std::string text;
    for (unsigned char byte : digest) {
        text.push_back(kDigits[byte >> 4]);
        text.push_back(kDigits[byte & 15]);
    }
    return text;
}

bool ManifestHeader::Take(WStringView key, WStringView value) {
    if (key == kPluginKeyName) {
        plugin = WString(value);
        ++pluginLines;
    } else if (key == kSerialKeyName) {
        serial = WString(value);
        ++serialLines;
    } else if (key == kExpiresKeyName) {
        expires = WString(value);
        ++expiresLines;
    } else {
        return false;
    }
    return true;
}

std::optional<WString> ManifestHeaderRefusal(const ManifestHeader& header, WStringView pluginKey,
                                             std::uint64_t acceptedSerial, std::int64_t now, std::uint64_t& serial) {
    constexpr std::size_t kCapacity = 400;
    if (header.pluginLines != 1 || header.serialLines != 1 || header.expiresLines != 1)
        return WString(u"the ini file is refused: it needs one plugin, serial and expires line each");
    if (ToUpperAscii(header.plugin) != ToUpperAscii(pluginKey))
        return Format(kCapacity, u"the ini file is refused: it is made for the plug-in(%s)", header.plugin);
    const std::optional<std::uint64_t> number = ParseSerial(Utf16ToUtf8(header.serial));
    if (!number) return Format(kCapacity, u"the ini file is refused: bad serial(%s)", header.serial);
    const std::optional<std::int64_t> expires = ParseUtcTime(Utf16ToUtf8(header.expires));
    if (!expires) return Format(kCapacity, u"the ini file is refused: bad expiry time(%s)", header.expires);
    if (*number < acceptedSerial)
        return Format(kCapacity, u"the ini file is refused: its serial %s is older than the accepted serial %s",
                      header.serial, Utf8ToUtf16(std::to_string(acceptedSerial)));
    if (now >= *expires) return Format(kCapacity, u"the ini file is refused: it expired at %s", header.expires);
    serial = *number;
    return std::nullopt;
}

}  // namespace halvex
