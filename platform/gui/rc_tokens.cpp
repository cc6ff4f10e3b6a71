/*
 * Cuts one line of script into typed tokens, choosing the form from the first character: letter or
 * underscore, digit, quote, or a fixed list of punctuation. The two identifier tests decide both
 * where a name ends and whether a number runs into other text. Tokens carry their file and line so
 * that later stages can report a failure at the right place. Text that fits no form throws through
 * Fail, and tokens appended before that stay in the output.
 */
#include "platform/gui/rc_tokens.h"

#include <cctype>
#include <cstring>

namespace halvex::rc {

// Folds ASCII letters alone, independent of the locale; bytes of multi-byte UTF-8 characters have
// to match exactly.
bool EqualsNoCase(std::string_view a, std::string_view b) {
    if (a.size() != b.size()) return false;
    for (std::size_t i = 0; i < a.size(); ++i) {
        char x = a[i], y = b[i];
        if (x >= 'a' && x <= 'z') x = static_cast<char>(x - 'a' + 'A');
        if (y >= 'a' && y <= 'z') y = static_cast<char>(y - 'a' + 'A');
        if (x != y) return false;
    }
    return true;
}

bool IsIdentStart(char c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || c == '_';
}
bool IsIdentChar(char c) { return IsIdentStart(c) || (c >= '0' && c <= '9'); }

void TokenizeLine(std::string_view line, int file, int lineNo, std::vector<Token>& out) {
    std::size_t i = 0;
    while (i < line.size()) {
        char c = line[i];
        if (c == ' ' || c == '\t' || c == '\r' || c == '\f' || c == '\v') {
            ++i;
            continue;
        }
        Token t;
        t.file = file;
        t.line = lineNo;
        if (IsIdentStart(c)) {
            std::size_t start = i;
            while (i < line.size() && IsIdentChar(line[i])) ++i;
            t.kind = TokenKind::Ident;
            t.text = std::string(line.substr(start, i - start));
        } else if (c >= '0' && c <= '9') {
            std::size_t start = i;
            int64_t value = 0;
            bool any = false;
            if (c == '0' && i + 1 < line.size() && (line[i + 1] == 'x' || line[i + 1] == 'X')) {
                i += 2;
                while (i < line.size() && std::isxdigit(static_cast<unsigned char>(line[i]))) {
                    char d = line[i++];
                    // ASCII digits sort before the letters, and | 0x20 lowers a letter's case: 'B'
                    // becomes 'b', giving 1 + 10 = 11.
                    int v = d <= '9' ? d - '0' : (d | 0x20) - 'a' + 10;
                    value = ((value << 4) | v) & 0xFFFFFFFFLL;
                    any = true;
                }
            } else {
                while (i < line.size() && line[i] >= '0' && line[i] <= '9') {
                    // Masking after each digit keeps the value non-negative and the multiplication
                    // far from int64_t overflow. A longer literal wraps: 4294967296 becomes 0.
                    value = (value * 10 + (line[i++] - '0')) & 0xFFFFFFFFLL;
                    any = true;
                }
            }
            while (i < line.size() && (line[i] == 'L' || line[i] == 'l' || line[i] == 'U' || line[i] == 'u')) ++i;
            // Suffixes are already consumed, so an identifier character here means glued text such
            // as 12ab; `any` is false for 0x without digits. The rest of the word is taken first
            // so that the message quotes it whole.
            if (!any || (i < line.size() && IsIdentChar(line[i]))) {
                while (i < line.size() && IsIdentChar(line[i])) ++i;
                Fail(file, lineNo, "bad number '" + std::string(line.substr(start, i - start)) + "'");
            }
            t.kind = TokenKind::Number;
            t.number = value;
            t.text = std::string(line.substr(start, i - start));
        } else if (c == '"') {
            ++i;
            std::string s;
            bool closed = false;
            while (i < line.size()) {
                char d = line[i++];
                if (d == '"') {
                    // A doubled quote stands for one quote and must be tested before closing the
                    // string: "a""b" gives a"b.
                    if (i < line.size() && line[i] == '"') {
                        s += '"';
                        ++i;
                        continue;
                    }
                    closed = true;
                    break;
                }
                if (d == '\\' && i < line.size()) {
                    char e = line[i++];
                    switch (e) {
                    case 'n': s += '\n'; break;
                    case 't': s += '\t'; break;
                    case 'r': s += '\r'; break;
                    case 'a': s += '\b'; break;  // rc writes \a for a right-aligned tab
                    case '\\': s += '\\'; break;
                    case '"': s += '"'; break;
                    default:
                        // An unknown escape keeps its backslash, so "img\dog" is stored as
                        // written.
                        s += '\\';
                        s += e;
                    }
                    continue;
                }
                s += d;
            }
            if (!closed) Fail(file, lineNo, "string without its closing quote");
            t.kind = TokenKind::String;
            t.text = std::move(s);
        } else {
            static const char* kPuncts = ",|&+-*/~(){}!<>=";
            if (!std::strchr(kPuncts, c)) {
                Fail(file, lineNo, std::string("unexpected character '") + c + "'");
            }
            t.kind = TokenKind::Punct;
            t.text = std::string(1, c);
            ++i;
            // Two-character operators of #if lines.
            if (i < line.size()) {
                // Pairs outside this list stay two tokens, so "|" followed by a name is still a
                // single bar.
                std::string two = t.text + line[i];
                if (two == "||" || two == "&&" || two == "==" || two == "!=" || two == "<=" || two == ">=") {
                    t.text = two;
                    ++i;
                }
            }
        }
        out.push_back(std::move(t));
    }
}

}  // namespace halvex::rc
