/*
 * Turns a list of file tasks into the bytes of the manifest, encoded in code page 936.
 * ManifestAction and ManifestCrcText produce single values; RenderManifest puts the lines together
 * and checks each one before adding it.
 */
#include "tools/pack_manifest.h"

#include <algorithm>

namespace halvex {

// Registering wins over running, and the parameters are then ignored. The system folder mark is
// put in front without a blank: with registerFlag the result is @system32@regsvr32 /s
// "@filename@".
WString ManifestAction(bool registerFlag, bool runFlag, bool system32Flag, WStringView parameters) {
    WString action = system32Flag ? u"@system32@" : u"";
    if (registerFlag) {
        // Quoted: the installed path usually holds a blank ("C:\Program Files\...").
        action += u"regsvr32 /s \"@filename@\"";
    } else if (runFlag) {
        action += u"@filename@";
        if (!parameters.empty()) (action += u" ") += parameters;
    }
    return action;
}

WString ManifestCrcText(std::uint32_t crc) { return Format(16, u"%x", crc); }

bool RenderManifest(const std::vector<ManifestTask>& tasks, std::string& bytes, std::string& error,
                    const std::vector<WString>& headerLines) {
    // After a failure `bytes` still holds the lines before the bad one, so it is only usable when
    // true is returned.
    bytes.clear();
    std::string encoded;
    auto line = [&](const WString& text) {
        // Counted before encoding, so a Chinese character counts as one unit though it takes two
        // bytes. The "targetpath=" line has a prefix of 20 units, which leaves 239 for the
        // relative path.
        if (text.size() > kManifestMaxLine) {
            error = "the manifest line \"" + Utf16ToUtf8(text) + "\" is longer than 259 characters";
            return false;
        }
        if (!Utf16ToCp936(text, encoded)) {
            error = "the manifest line \"" + Utf16ToUtf8(text) + "\" holds a character code page 936 lacks";
            return false;
        }
        (bytes += encoded) += "\r\n";
        return true;
    };
    for (const auto& header : headerLines)
        if (!line(header)) return false;
    for (const auto& task : tasks) {
        WString urlPath = task.relativePath;
        std::replace(urlPath.begin(), urlPath.end(), u'\\', u'/');
        // The "||" chain writes the lines from left to right and stops at the first that fails, so
        // its order is the order in the file. "bin\ctl.dll" gives "url=@downloadroot@/bin/ctl.dll"
        // and "targetpath=@appdir@\bin\ctl.dll".
        if (!line(u"task") || !line(u"src=" + task.relativePath) || !line(u"url=@downloadroot@/" + urlPath) ||
            !line(u"targetpath=@appdir@\\" + task.relativePath) || !line(Format(32, u"length=%u", task.length)) ||
            !line(Format(32, u"zipsize=%u", task.zipSize)) || !line(u"crc=" + ManifestCrcText(task.crc)) ||
            !line(u"action=" + task.action) || (!task.sha256.empty() && !line(u"sha256=" + task.sha256)) ||
            !line(u"taskend"))
            return false;
    }
    return true;
}

}  // namespace halvex
