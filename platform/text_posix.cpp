#include "platform/text.h"

#include <iconv.h>

#include <algorithm>
#include <cerrno>

namespace halvex {
namespace {

// Converts with iconv; on an invalid input sequence one input unit is skipped and
// `replacement` is written instead (when given), otherwise the conversion fails.
bool IconvConvert(const char* to, const char* from, const char* in, std::size_t inBytes, std::size_t unit,
                  std::string& out, std::string_view replacement, bool allowReplacement) {
    iconv_t cd = iconv_open(to, from);
    if (cd == reinterpret_cast<iconv_t>(-1)) return false;
    out.clear();
    char buffer[4096];
    char* input = const_cast<char*>(in);
    bool ok = true;
    while (true) {
        char* output = buffer;
        std::size_t room = sizeof buffer;
        std::size_t r = inBytes == 0 ? iconv(cd, nullptr, nullptr, &output, &room)
                                     : iconv(cd, &input, &inBytes, &output, &room);
        out.append(buffer, static_cast<std::size_t>(output - buffer));
        if (r != static_cast<std::size_t>(-1)) {
            if (inBytes == 0) break;
            continue;
        }
        if (errno == E2BIG) continue;
        if (!allowReplacement) { ok = false; break; }
        // EILSEQ or EINVAL (truncated sequence at the end): skip one unit.
        std::size_t skip = std::min(unit, inBytes);
        input += skip;
        inBytes -= skip;
        out.append(replacement);
        if (inBytes == 0) {
            char* o = buffer;
            std::size_t rm = sizeof buffer;
            iconv(cd, nullptr, nullptr, &o, &rm);
            out.append(buffer, static_cast<std::size_t>(o - buffer));
            break;
        }
    }
    iconv_close(cd);
    return ok;
}

}  // namespace

WString Cp936ToUtf16(std::string_view bytes) {
    std::string raw;
    static const char kReplacement[] = {'\xFD', '\xFF'};
    if (!IconvConvert("UTF-16LE", "GBK", bytes.data(), bytes.size(), 1, raw,
                      std::string_view(kReplacement, 2), true))
        return Utf8ToUtf16(bytes);  // iconv without GBK: keep what ASCII there is
    WString out(raw.size() / 2, u'\0');
    for (std::size_t i = 0; i < out.size(); ++i)
        out[i] = static_cast<char16_t>(static_cast<unsigned char>(raw[2 * i]) |
                                       (static_cast<unsigned char>(raw[2 * i + 1]) << 8));
    return out;
}

bool Utf16ToCp936(WStringView text, std::string& out) {
    std::string raw(text.size() * 2, '\0');
    for (std::size_t i = 0; i < text.size(); ++i) {
        raw[2 * i] = static_cast<char>(text[i] & 0xFF);
        raw[2 * i + 1] = static_cast<char>(text[i] >> 8);
    }
    return IconvConvert("GBK", "UTF-16LE", raw.data(), raw.size(), 2, out, {}, false);
}

}  // namespace halvex
