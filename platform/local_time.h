// Local time through the C library's wide time formatting in its default ("C") locale
// (on Windows the C runtime's wcsftime, whose "C" locale gives "%X" as HH:MM:SS).
#pragma once

#include <ctime>

#include "platform/text.h"

namespace halvex {

// wcsftime of `when` (local time) with `pattern` into a buffer of `capacity` units;
// empty when the result does not fit, as the C library does.
WString FormatLocalTime(WStringView pattern, std::size_t capacity, std::time_t when);

}  // namespace halvex
