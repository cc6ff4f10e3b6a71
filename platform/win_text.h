// Wide text at the Win32 edge. The logic's UTF-16 text is what the W functions take:
// wchar_t is a UTF-16 code unit on Windows, so the conversion is a copy of units.
// For the _win.cpp files only.
#pragma once

#include <string>

#include "platform/text.h"

namespace halvex {

static_assert(sizeof(wchar_t) == sizeof(char16_t), "Win32 wide text is UTF-16");

// A NUL-terminated copy for a W call.
inline std::wstring ToWide(WStringView text) { return std::wstring(text.begin(), text.end()); }

inline WString FromWide(const wchar_t* text, std::size_t length) { return WString(text, text + length); }
inline WString FromWide(const std::wstring& text) { return FromWide(text.data(), text.size()); }

}  // namespace halvex
