#include "platform/text.h"

#include <algorithm>

namespace halvex {
namespace {

bool IsHighSurrogate(char16_t c) { return c >= 0xD800 && c <= 0xDBFF; }
bool IsLowSurrogate(char16_t c) { return c >= 0xDC00 && c <= 0xDFFF; }

void AppendNumber(WString& out, uint64_t magnitude, bool negative, unsigned base, bool upper,
                  bool leftAlign, bool zeroPad, std::size_t width) {
    char16_t digits[24];
    std::size_t n = 0;
    const char* set = upper ? "0123456789ABCDEF" : "0123456789abcdef";
    do {
        digits[n++] = static_cast<char16_t>(set[magnitude % base]);
        magnitude /= base;
    } while (magnitude != 0);
    std::size_t length = n + (negative ? 1 : 0);
    std::size_t pad = width > length ? width - length : 0;
    if (!leftAlign && !zeroPad) out.append(pad, u' ');
    if (negative) out.push_back(u'-');
    if (!leftAlign && zeroPad) out.append(pad, u'0');
    while (n > 0) out.push_back(digits[--n]);
    if (leftAlign) out.append(pad, u' ');
}

}  // namespace

WStringView CutUnits(WStringView text, std::size_t maxUnits) {
    if (text.size() <= maxUnits) return text;
    std::size_t cut = maxUnits;
    if (cut > 0 && IsHighSurrogate(text[cut - 1]) && IsLowSurrogate(text[cut])) --cut;
    return text.substr(0, cut);
}

WString FormatV(std::size_t capacity, WStringView format, std::initializer_list<FormatArg> args) {
    WString out;
    const FormatArg* next = args.begin();
    const FormatArg* end = args.end();
    const std::size_t limit = capacity == 0 ? 0 : capacity - 1;

    for (std::size_t i = 0; i < format.size() && out.size() <= limit; ++i) {
        char16_t c = format[i];
        if (c != u'%' || i + 1 >= format.size()) {
            out.push_back(c);
            continue;
        }
        ++i;
        if (format[i] == u'%') {
            out.push_back(u'%');
            continue;
        }
        bool leftAlign = false, zeroPad = false;
        for (; i < format.size() && (format[i] == u'-' || format[i] == u'0'); ++i) {
            if (format[i] == u'-') leftAlign = true;
            else zeroPad = true;
        }
        std::size_t width = 0;
        for (; i < format.size() && format[i] >= u'0' && format[i] <= u'9'; ++i)
            width = width * 10 + static_cast<std::size_t>(format[i] - u'0');
        if (width > limit) width = limit;
        while (i < format.size() && (format[i] == u'l' || format[i] == u'h')) ++i;
        if (i >= format.size()) break;
        char16_t conversion = format[i];
        const FormatArg* arg = next != end ? next++ : nullptr;
        if (arg == nullptr) continue;

        switch (conversion) {
        case u's':
            if (arg->kind() == FormatArg::Kind::Text) {
                WStringView text = arg->text();
                std::size_t pad = width > text.size() ? width - text.size() : 0;
                if (!leftAlign) out.append(pad, u' ');
                out.append(text.substr(0, limit + 1 - std::min(out.size(), limit + 1)));
                if (leftAlign) out.append(pad, u' ');
            }
            break;
        case u'd':
        case u'i':
            if (arg->kind() != FormatArg::Kind::Text) {
                int32_t v = static_cast<int32_t>(arg->asSigned());
                uint64_t magnitude = v < 0 ? static_cast<uint64_t>(-static_cast<int64_t>(v)) : static_cast<uint64_t>(v);
                AppendNumber(out, magnitude, v < 0, 10, false, leftAlign, zeroPad, width);
            }
            break;
        case u'u':
        case u'x':
        case u'X':
            if (arg->kind() != FormatArg::Kind::Text) {
                uint32_t v = static_cast<uint32_t>(arg->asUnsigned());
                AppendNumber(out, v, false, conversion == u'u' ? 10 : 16, conversion == u'X', leftAlign,
                             zeroPad, width);
            }
            break;
        default:
            break;
        }
    }
    if (out.size() > limit) out.resize(CutUnits(out, limit).size());
    return out;
}

std::size_t ReplaceAll(WString& text, WStringView from, WStringView to) {
    if (from.empty()) return 0;
    std::size_t count = 0;
    WString result;
    std::size_t start = 0;
    for (std::size_t pos = text.find(from); pos != WString::npos; pos = text.find(from, start)) {
        result.append(text, start, pos - start);
        result.append(to);
        start = pos + from.size();
        ++count;
    }
    if (count == 0) return 0;
    result.append(text, start, WString::npos);
    text = std::move(result);
    return count;
}

WString ToUpperAscii(WStringView text) {
    WString out(text);
    for (char16_t& c : out)
        if (c >= u'a' && c <= u'z') c = static_cast<char16_t>(c - u'a' + u'A');
    return out;
}

int32_t DecimalValue(WStringView text) {
    std::size_t i = 0;
    while (i < text.size() && (text[i] == u' ' || (text[i] >= u'\t' && text[i] <= u'\r'))) ++i;
    bool negative = false;
    if (i < text.size() && (text[i] == u'+' || text[i] == u'-')) negative = text[i++] == u'-';
    int64_t value = 0;
    for (; i < text.size() && text[i] >= u'0' && text[i] <= u'9'; ++i) {
        value = value * 10 + (text[i] - u'0');
        if (value > INT32_MAX) return negative ? INT32_MIN : INT32_MAX;
    }
    return static_cast<int32_t>(negative ? -value : value);
}

WString Utf8ToUtf16(std::string_view s) {
    WString out;
    out.reserve(s.size());
    std::size_t i = 0;
    while (i < s.size()) {
        unsigned char b = static_cast<unsigned char>(s[i]);
        char32_t cp;
        std::size_t n;
        if (b < 0x80) { cp = b; n = 1; }
        else if ((b & 0xE0) == 0xC0) { cp = b & 0x1F; n = 2; }
        else if ((b & 0xF0) == 0xE0) { cp = b & 0x0F; n = 3; }
        else if ((b & 0xF8) == 0xF0) { cp = b & 0x07; n = 4; }
        else { out.push_back(0xFFFD); ++i; continue; }
        bool ok = i + n <= s.size();
        for (std::size_t k = 1; ok && k < n; ++k) {
            unsigned char cb = static_cast<unsigned char>(s[i + k]);
            if ((cb & 0xC0) != 0x80) ok = false;
            else cp = (cp << 6) | (cb & 0x3F);
        }
        static constexpr char32_t kMin[5] = {0, 0, 0x80, 0x800, 0x10000};
        if (!ok || cp < kMin[n] || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) {
            out.push_back(0xFFFD);
            ++i;
            continue;
        }
        if (cp >= 0x10000) {
            cp -= 0x10000;
            out.push_back(static_cast<char16_t>(0xD800 + (cp >> 10)));
            out.push_back(static_cast<char16_t>(0xDC00 + (cp & 0x3FF)));
        } else {
            out.push_back(static_cast<char16_t>(cp));
        }
        i += n;
    }
    return out;
}

std::string Utf16ToUtf8(WStringView s) {
    std::string out;
    out.reserve(s.size());
    for (std::size_t i = 0; i < s.size(); ++i) {
        char32_t cp = s[i];
        if (IsHighSurrogate(s[i]) && i + 1 < s.size() && IsLowSurrogate(s[i + 1])) {
            cp = 0x10000 + ((cp - 0xD800) << 10) + (s[i + 1] - 0xDC00);
            ++i;
        } else if (cp >= 0xD800 && cp <= 0xDFFF) {
            cp = 0xFFFD;
        }
        if (cp < 0x80) {
            out.push_back(static_cast<char>(cp));
        } else if (cp < 0x800) {
            out.push_back(static_cast<char>(0xC0 | (cp >> 6)));
            out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
        } else if (cp < 0x10000) {
            out.push_back(static_cast<char>(0xE0 | (cp >> 12)));
            out.push_back(static_cast<char>(0x80 | ((cp >> 6) & 0x3F)));
            out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
        } else {
            out.push_back(static_cast<char>(0xF0 | (cp >> 18)));
            out.push_back(static_cast<char>(0x80 | ((cp >> 12) & 0x3F)));
            out.push_back(static_cast<char>(0x80 | ((cp >> 6) & 0x3F)));
            out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
        }
    }
    return out;
}

}  // namespace halvex
