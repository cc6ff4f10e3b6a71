#include "platform/gui/rc_expressions.h"

#include <functional>

#include "platform/gui/rc_styles.h"

namespace halvex::rc {

bool ExpressionReader::IsDefined(const std::string& name) const {
    if (macros_.count(name)) return true;
    if (name == "RC_INVOKED") return true;
    return LookupStyleConstant(name).has_value();
}

std::optional<int64_t> ExpressionReader::SymbolValue(const std::string& name, int depth) {
    auto it = macros_.find(name);
    if (it != macros_.end()) {
        if (depth > 32 || it->second.empty()) return std::nullopt;
        // Evaluate the macro's tokens as an expression of their own.
        std::vector<Token> saved;
        saved.swap(tokens_);
        std::size_t savedPos = pos_;
        tokens_ = it->second;
        Token end;
        end.kind = TokenKind::End;
        end.file = tokens_.front().file;
        end.line = tokens_.front().line;
        tokens_.push_back(end);
        pos_ = 0;
        std::optional<int64_t> value;
        int savedDepth = evalDepth_;
        evalDepth_ = depth + 1;
        try {
            int64_t v = Expr();
            if (Peek().kind == TokenKind::End) value = v;
        } catch (const ParseFailure&) {
            value = std::nullopt;
        }
        evalDepth_ = savedDepth;
        tokens_.swap(saved);
        pos_ = savedPos;
        return value;
    }
    if (name == "RC_INVOKED") return 1;
    if (auto v = LookupStyleConstant(name)) return static_cast<int64_t>(static_cast<int32_t>(*v));
    return std::nullopt;
}

int64_t ExpressionReader::EvaluateLine(std::vector<Token> tokens, int depth) {
    // defined(NAME) and defined NAME become 1 or 0 before evaluation; other unknown names are 0.
    std::vector<Token> out;
    for (std::size_t i = 0; i < tokens.size(); ++i) {
        Token t = tokens[i];
        if (t.kind == TokenKind::Ident && t.text == "defined") {
            std::size_t j = i + 1;
            bool paren = j < tokens.size() && tokens[j].text == "(";
            if (paren) ++j;
            if (j >= tokens.size() || tokens[j].kind != TokenKind::Ident) Fail(t, "defined needs a name");
            t.kind = TokenKind::Number;
            t.number = IsDefined(tokens[j].text) ? 1 : 0;
            if (paren) {
                ++j;
                if (j >= tokens.size() || tokens[j].text != ")") Fail(t, "defined( not closed");
            }
            i = j;
        } else if (t.kind == TokenKind::Ident) {
            std::optional<int64_t> v = SymbolValue(t.text, depth);
            t.kind = TokenKind::Number;
            t.number = v.value_or(0);
        }
        out.push_back(t);
    }
    Token end;
    end.kind = TokenKind::End;
    end.file = tokens.empty() ? 0 : tokens.front().file;
    end.line = tokens.empty() ? 0 : tokens.front().line;
    if (out.empty()) Fail(end, "#if needs an expression");
    out.push_back(end);
    std::vector<Token> saved;
    saved.swap(tokens_);
    std::size_t savedPos = pos_;
    tokens_ = std::move(out);
    pos_ = 0;
    // Comparison and logic operators of #if lines, on top of the number grammar.
    std::function<int64_t()> logicOr;
    std::function<int64_t()> logicAnd;
    std::function<int64_t()> compare;
    compare = [&]() -> int64_t {
        int64_t a = Expr();
        while (AtPunct("==") || AtPunct("!=") || AtPunct("<") || AtPunct(">") || AtPunct("<=") || AtPunct(">=")) {
            std::string op = Next().text;
            int64_t b = Expr();
            if (op == "==") a = a == b;
            else if (op == "!=") a = a != b;
            else if (op == "<") a = a < b;
            else if (op == ">") a = a > b;
            else if (op == "<=") a = a <= b;
            else a = a >= b;
        }
        return a;
    };
    logicAnd = [&]() -> int64_t {
        int64_t a = compare();
        while (AtPunct("&&")) {
            Next();
            int64_t b = compare();
            a = (a != 0) && (b != 0);
        }
        return a;
    };
    logicOr = [&]() -> int64_t {
        int64_t a = logicAnd();
        while (AtPunct("||")) {
            Next();
            int64_t b = logicAnd();
            a = (a != 0) || (b != 0);
        }
        return a;
    };
    int64_t value = 0;
    try {
        value = logicOr();
        if (Peek().kind != TokenKind::End) Fail(Peek(), "unexpected '" + Peek().text + "' in #if");
    } catch (...) {
        tokens_.swap(saved);
        pos_ = savedPos;
        throw;
    }
    tokens_.swap(saved);
    pos_ = savedPos;
    return value;
}

// ---------------------------------------------------------------------------------------
// Expressions: | & + - * / ~ ! NOT and parentheses over numbers and names.

int64_t ExpressionReader::Expr() { return OrExpr(); }

int64_t ExpressionReader::OrExpr() {
    int64_t v = AndExpr();
    while (AtPunct("|")) {
        Next();
        v |= AndExpr();
    }
    return v;
}

int64_t ExpressionReader::AndExpr() {
    int64_t v = AddExpr();
    while (AtPunct("&")) {
        Next();
        v &= AddExpr();
    }
    return v;
}

int64_t ExpressionReader::AddExpr() {
    int64_t v = MulExpr();
    while (AtPunct("+") || AtPunct("-")) {
        bool plus = Next().text == "+";
        int64_t w = MulExpr();
        v = plus ? v + w : v - w;
    }
    return v;
}

int64_t ExpressionReader::MulExpr() {
    int64_t v = Unary();
    while (AtPunct("*") || AtPunct("/")) {
        const Token& op = Next();
        bool times = op.text == "*";
        int64_t w = Unary();
        if (!times && w == 0) Fail(op, "division by zero");
        v = times ? v * w : v / w;
    }
    return v;
}

int64_t ExpressionReader::Unary() {
    // Each nesting (parentheses, unary operators) goes one level deeper; a bound keeps
    // a malformed script from exhausting the stack.
    struct Level {
        int& depth;
        explicit Level(int& d) : depth(d) { ++depth; }
        ~Level() { --depth; }
    } level(nesting_);
    if (nesting_ > 200) Fail(Peek(), "expression nested too deeply");
    const Token& t = Peek();
    if (t.kind == TokenKind::Punct && t.text == "-") {
        Next();
        return -Unary();
    }
    if (t.kind == TokenKind::Punct && t.text == "+") {
        Next();
        return Unary();
    }
    if (t.kind == TokenKind::Punct && t.text == "~") {
        Next();
        return ~Unary() & 0xFFFFFFFFLL;
    }
    if (t.kind == TokenKind::Punct && t.text == "!") {
        Next();
        return Unary() == 0 ? 1 : 0;
    }
    if (t.kind == TokenKind::Ident && EqualsNoCase(t.text, "NOT")) {
        Next();
        return ~Unary() & 0xFFFFFFFFLL;
    }
    if (t.kind == TokenKind::Punct && t.text == "(") {
        Next();
        int64_t v = Expr();
        if (!AtPunct(")")) Fail(Peek(), "missing ')'");
        Next();
        return v;
    }
    if (t.kind == TokenKind::Number) {
        Next();
        return t.number;
    }
    if (t.kind == TokenKind::Ident) {
        Token copy = t;
        std::optional<int64_t> v = SymbolValue(copy.text, evalDepth_);
        if (!v) Fail(copy, "unknown name '" + copy.text + "'");
        Next();
        return *v;
    }
    if (t.kind == TokenKind::End) Fail(t, "unexpected end of the script");
    Fail(t, "number expected, found '" + t.text + "'");
}

// A style: terms joined by |; "NOT x" clears x from the result instead of setting it.
// The result is (defaults | set) & ~cleared.
uint32_t ExpressionReader::StyleExpr(uint32_t defaults) {
    uint32_t set = 0;
    uint32_t cleared = 0;
    for (;;) {
        if (AtKeyword("NOT")) {
            Next();
            cleared |= static_cast<uint32_t>(AndExpr());
        } else {
            set |= static_cast<uint32_t>(AndExpr());
        }
        if (!AtPunct("|")) break;
        Next();
    }
    return (defaults | set) & ~cleared;
}

}  // namespace halvex::rc
