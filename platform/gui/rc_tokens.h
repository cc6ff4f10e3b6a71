// The tokens of a resource script, shared by its preprocessor (rc_preprocessor.h), its
// expressions (rc_expressions.h) and its grammar (resource_script.cpp). Internal to the
// script reader: a failure is thrown as ParseFailure and caught at ParseResourceScript,
// so it never leaves the module.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace halvex::rc {

enum class TokenKind { Ident, Number, String, Punct, End };

struct Token {
    TokenKind kind = TokenKind::End;
    std::string text;   // identifier, punctuation, or the decoded UTF-8 of a string
    int64_t number = 0;
    int file = 0;       // index into the parser's file names
    int line = 0;
};

// A failure of the parse, carried up to the entry point; never crosses the module.
struct ParseFailure {
    int file;
    int line;
    std::string message;
};

[[noreturn]] inline void Fail(int file, int line, std::string message) {
    throw ParseFailure{file, line, std::move(message)};
}
[[noreturn]] inline void Fail(const Token& at, std::string message) {
    Fail(at.file, at.line, std::move(message));
}

bool EqualsNoCase(std::string_view a, std::string_view b);
bool IsIdentStart(char c);
bool IsIdentChar(char c);

// Appends the tokens of one line (comments already removed) to `out`: names, numbers
// (decimal or 0x, kept to 32 bits, L and U suffixes ignored), strings with their escapes
// decoded, and the punctuation of statements and #if lines.
void TokenizeLine(std::string_view line, int file, int lineNo, std::vector<Token>& out);

}  // namespace halvex::rc
