// Wide text of the program: UTF-16 code units, as the Windows API uses them.
// Every length in the program counts UTF-16 code units.
#pragma once

#include <cstddef>
#include <cstdint>
#include <initializer_list>
#include <string>
#include <string_view>

namespace halvex {

using WString = std::u16string;
using WStringView = std::u16string_view;

// One argument of a printf-style format: wide text or a number.
class FormatArg {
public:
    enum class Kind { Text, Signed, Unsigned };

    FormatArg(WStringView text) : kind_(Kind::Text), text_(text) {}
    FormatArg(const WString& text) : kind_(Kind::Text), text_(text) {}
    FormatArg(const char16_t* text) : kind_(Kind::Text), text_(text ? WStringView(text) : WStringView()) {}
    FormatArg(int value) : kind_(Kind::Signed), signed_(value) {}
    FormatArg(long value) : kind_(Kind::Signed), signed_(value) {}
    FormatArg(long long value) : kind_(Kind::Signed), signed_(value) {}
    FormatArg(unsigned value) : kind_(Kind::Unsigned), unsigned_(value) {}
    FormatArg(unsigned long value) : kind_(Kind::Unsigned), unsigned_(value) {}
    FormatArg(unsigned long long value) : kind_(Kind::Unsigned), unsigned_(value) {}

    Kind kind() const { return kind_; }
    WStringView text() const { return text_; }
    int64_t asSigned() const { return kind_ == Kind::Unsigned ? static_cast<int64_t>(unsigned_) : signed_; }
    uint64_t asUnsigned() const { return kind_ == Kind::Signed ? static_cast<uint64_t>(signed_) : unsigned_; }

private:
    Kind kind_;
    WStringView text_;
    int64_t signed_ = 0;
    uint64_t unsigned_ = 0;
};

// printf-style formatting into a buffer of `capacity` units including the terminator,
// as swprintf does on Windows: the result holds at most capacity - 1 units and is cut
// there (never in the middle of a surrogate pair).
// Directives: %s (wide text), %d and %ld (32-bit signed), %u (32-bit unsigned),
// %x and %X (32-bit hexadecimal), %%; flags '-' and '0' and a width are understood.
// A directive without a matching argument, or with an argument of the wrong kind,
// writes nothing.
WString FormatV(std::size_t capacity, WStringView format, std::initializer_list<FormatArg> args);

template <class... Args>
WString Format(std::size_t capacity, WStringView format, const Args&... args) {
    return FormatV(capacity, format, {FormatArg(args)...});
}

// Cuts `text` to at most `maxUnits` code units without splitting a surrogate pair.
WStringView CutUnits(WStringView text, std::size_t maxUnits);

// Replaces every occurrence of `from` (non-empty) by `to`, left to right; returns the count.
std::size_t ReplaceAll(WString& text, WStringView from, WStringView to);

// Upper case for the ASCII letters a-z only; every other unit is kept.
WString ToUpperAscii(WStringView text);

// A decimal number as _wtoi reads it: leading white space (blank, tab to carriage
// return), an optional sign, then digits up to the first other character; 0 without
// digits, and clamped to the signed 32-bit range.
int32_t DecimalValue(WStringView text);

// True when `text` contains `what` (case-sensitive).
inline bool Contains(WStringView text, WStringView what) { return text.find(what) != WStringView::npos; }

// UTF-8 <-> UTF-16. Invalid input becomes U+FFFD; never throws.
WString Utf8ToUtf16(std::string_view utf8);
std::string Utf16ToUtf8(WStringView utf16);

// Code page 936 (GBK) <-> UTF-16 (iconv on Linux, MultiByteToWideChar and
// WideCharToMultiByte on Windows). Bytes that are not valid GBK become
// U+FFFD; characters GBK cannot carry make Utf16ToCp936 return false.
WString Cp936ToUtf16(std::string_view bytes);
bool Utf16ToCp936(WStringView text, std::string& out);

// Short-hand for literals in ASCII: W("abc").
inline WString W(std::string_view ascii) { return WString(ascii.begin(), ascii.end()); }

}  // namespace halvex
