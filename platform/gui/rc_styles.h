// The Windows values of the names a dialog script uses: window, dialog and control
// styles, the standard command ids, font weights, character sets and languages. They
// stand for what windows.h, winres.h, afxres.h and commctrl.h define, so a script that
// includes those headers reads the same here as under the Windows resource compiler.
#pragma once

#include <cstdint>
#include <optional>
#include <string_view>

namespace halvex {

// Numeric value of a Windows style name the parser knows (WS_CHILD, BS_AUTOCHECKBOX, ...).
std::optional<uint32_t> LookupStyleConstant(std::string_view name);

}  // namespace halvex
