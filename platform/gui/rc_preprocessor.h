// The preprocessor of a resource script: comments removed, lines joined at a trailing
// backslash, #include followed through the caller's include reader (the system headers
// stand for the built-in names of rc_styles.h), #define and #undef kept in the
// expression reader's table, #if / #ifdef / #ifndef / #elif / #else / #endif with
// defined() choosing the lines that are read, #pragma ignored (the text is UTF-8).
// What remains is one token list for the grammar.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "platform/gui/rc_expressions.h"
#include "platform/gui/rc_tokens.h"
#include "platform/gui/resource_script.h"

namespace halvex::rc {

class Preprocessor {
public:
    Preprocessor(const ResourceIncludeReader& readInclude, ExpressionReader& numbers)
        : readInclude_(readInclude), numbers_(numbers) {}

    // Appends the tokens of `text` (and of what it includes) to Tokens(); `depth` is
    // the include nesting. Throws ParseFailure.
    void Preprocess(std::string_view text, const std::string& name, int depth);

    std::vector<Token>& Tokens() { return tokens_; }
    // The names of the files read, indexed by Token::file.
    const std::vector<std::string>& FileNames() const { return fileNames_; }

private:
    void Directive(std::string_view line, int file, int lineNo, int depth);

    const ResourceIncludeReader& readInclude_;
    ExpressionReader& numbers_;
    std::vector<std::string> fileNames_;
    std::vector<Token> tokens_;
};

}  // namespace halvex::rc
