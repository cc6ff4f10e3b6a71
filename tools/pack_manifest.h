// The manifest "Update.ini" of a package folder: one task of seven lines per file (an
// eighth, its sha256, when the manifest is signed), in code page 936 with CR LF line ends.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "platform/text.h"

namespace halvex {

// Longest line the installer reads, in UTF-16 units without the line end.
inline constexpr std::size_t kManifestMaxLine = 259;

struct ManifestTask {
    WString relativePath;   // "bin\ctl.dll": below the package folder and the install folder
    std::uint32_t length = 0;
    std::uint32_t zipSize = 0;
    std::uint32_t crc = 0;
    WString action;         // see ManifestAction
    WString sha256;         // of the file, for a signed manifest; empty: no sha256 line
};

// The action value: "regsvr32 /s @filename@" (after "@system32@" for the system
// folder), "@filename@" followed by a blank and the parameters when there are any,
// "@system32@" alone, or empty.
WString ManifestAction(bool registerFlag, bool runFlag, bool system32Flag, WStringView parameters);

// Lower-case hexadecimal without leading zeros ("0" for 0), as the installer compares it.
WString ManifestCrcText(std::uint32_t crc);

// The whole file: `headerLines` first (a signed manifest's plugin, serial and expires),
// then the tasks. False with `error` set when a line is longer than kManifestMaxLine or
// holds a character code page 936 cannot carry.
bool RenderManifest(const std::vector<ManifestTask>& tasks, std::string& bytes, std::string& error,
                    const std::vector<WString>& headerLines = {});

}  // namespace halvex
