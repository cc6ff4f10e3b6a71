// The Windows command-line rules: how a started program splits its parameter text
// into arguments (the Microsoft C runtime rules, as CommandLineToArgvW applies them to
// the arguments after the program name).
#pragma once

#include <vector>

#include "platform/text.h"

namespace halvex {

// Splits `parameters` into arguments:
// - blanks and tabs outside quotation marks separate arguments;
// - a quotation mark starts or ends a quoted part, which may be embedded in an argument
//   ("a"b" c" is one argument a b c); an empty pair "" gives an empty argument;
// - inside a quoted part, a doubled quotation mark "" gives one literal quotation mark;
// - 2n backslashes before a quotation mark give n backslashes and the mark quotes;
//   2n+1 backslashes before it give n backslashes and a literal quotation mark;
// - backslashes anywhere else are literal.
// No character has any other meaning: no variables, no commands, no redirection.
std::vector<WString> SplitCommandLine(WStringView parameters);

}  // namespace halvex
