// The numbers of a resource script: its #define table and the expression grammar
// (| & + - * / ~ ! NOT and parentheses over numbers and names) read from a token list.
// The preprocessor fills the table and evaluates its #if lines here; the grammar reads
// its statements through the same cursor, so a name means the same in both.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <unordered_map>
#include <utility>
#include <vector>

#include "platform/gui/rc_tokens.h"

namespace halvex::rc {

class ExpressionReader {
public:
    // The #define table. A macro's value is kept as tokens and evaluated when used.
    void Define(const std::string& name, std::vector<Token> value) { macros_[name] = std::move(value); }
    void Undefine(const std::string& name) { macros_.erase(name); }
    bool IsDefined(const std::string& name) const;
    // The value of a #define or a built-in style name; nothing for a name without a
    // number. `depth` counts the macros being expanded, which bounds self-reference.
    std::optional<int64_t> SymbolValue(const std::string& name, int depth);
    const std::unordered_map<std::string, std::vector<Token>>& Macros() const { return macros_; }

    // Expressions inside #if lines, on their own token list.
    int64_t EvaluateLine(std::vector<Token> tokens, int depth);

    // The token stream the statements are read from; it must end in an End token.
    void SetTokens(std::vector<Token> tokens) {
        tokens_ = std::move(tokens);
        pos_ = 0;
    }
    const Token& Peek(std::size_t ahead = 0) const {
        std::size_t i = pos_ + ahead;
        return i < tokens_.size() ? tokens_[i] : tokens_.back();
    }
    const Token& Next() {
        const Token& t = Peek();
        if (pos_ < tokens_.size() - 1) ++pos_;
        return t;
    }
    bool AtPunct(const char* p) const { return Peek().kind == TokenKind::Punct && Peek().text == p; }
    bool AtKeyword(const char* k) const {
        return Peek().kind == TokenKind::Ident && EqualsNoCase(Peek().text, k);
    }

    // Expressions over the token stream.
    int64_t Expr();
    int64_t AndExpr();
    uint32_t StyleExpr(uint32_t defaults);

private:
    int64_t OrExpr();
    int64_t AddExpr();
    int64_t MulExpr();
    int64_t Unary();

    std::vector<Token> tokens_;
    std::size_t pos_ = 0;
    // Macros: the tokens of their value; evaluated when used.
    std::unordered_map<std::string, std::vector<Token>> macros_;
    int evalDepth_ = 0;
    int nesting_ = 0;
};

}  // namespace halvex::rc
