#include "platform/gui/rc_preprocessor.h"

#include <algorithm>
#include <cctype>
#include <optional>

namespace halvex::rc {
namespace {

// Names of system headers whose content is the built-in table of rc_styles.cpp.
constexpr const char* kSystemHeaders[] = {"windows.h", "winres.h", "afxres.h", "commctrl.h",
                                          "winuser.h", "winresrc.h"};

// Removes comments from one file's text, keeping line breaks and string literals.
std::string StripComments(std::string_view text) {
    std::string out;
    out.reserve(text.size());
    bool inString = false;
    for (std::size_t i = 0; i < text.size(); ++i) {
        char c = text[i];
        if (inString) {
            out += c;
            if (c == '"') {
                if (i + 1 < text.size() && text[i + 1] == '"') {
                    out += text[++i];
                } else {
                    inString = false;
                }
            } else if (c == '\\' && i + 1 < text.size() && text[i + 1] != '\n') {
                out += text[++i];
            } else if (c == '\n') {
                inString = false;  // the tokenizer reports the open string
            }
            continue;
        }
        if (c == '"') {
            inString = true;
            out += c;
        } else if (c == '/' && i + 1 < text.size() && text[i + 1] == '/') {
            while (i + 1 < text.size() && text[i + 1] != '\n') ++i;
        } else if (c == '/' && i + 1 < text.size() && text[i + 1] == '*') {
            i += 2;
            while (i < text.size() && !(text[i] == '*' && i + 1 < text.size() && text[i + 1] == '/')) {
                if (text[i] == '\n') out += '\n';
                ++i;
            }
            ++i;  // past the '/'
            out += ' ';
        } else {
            out += c;
        }
    }
    return out;
}

}  // namespace

void Preprocessor::Preprocess(std::string_view text, const std::string& name, int depth) {
    if (depth > 16) Fail(0, 0, "includes nested too deeply at " + name);
    int file = static_cast<int>(fileNames_.size());
    fileNames_.push_back(name);
    if (text.size() >= 3 && static_cast<unsigned char>(text[0]) == 0xEF &&
        static_cast<unsigned char>(text[1]) == 0xBB && static_cast<unsigned char>(text[2]) == 0xBF) {
        text.remove_prefix(3);
    }
    std::string clean = StripComments(text);

    // Conditional blocks: each level is active when its branch was taken and its parent is.
    struct Cond {
        bool parentActive;
        bool taken;   // some branch of this #if was taken
        bool active;  // the current branch is read
        int line;     // of the #if
    };
    std::vector<Cond> conds;
    auto active = [&] { return conds.empty() || conds.back().active; };

    std::string_view all = clean;
    int lineNo = 0;
    std::size_t start = 0;
    while (start <= all.size()) {
        std::size_t end = all.find('\n', start);
        if (end == std::string_view::npos) end = all.size();
        std::string logical(all.substr(start, end - start));
        ++lineNo;
        int firstLine = lineNo;
        start = end + 1;
        // Lines ending in a backslash continue on the next line.
        while (!logical.empty() && (logical.back() == '\\' || (logical.back() == '\r' && logical.size() >= 2 &&
                                                                 logical[logical.size() - 2] == '\\')) &&
               start <= all.size()) {
            if (logical.back() == '\r') logical.pop_back();
            logical.pop_back();
            end = all.find('\n', start);
            if (end == std::string_view::npos) end = all.size();
            logical += all.substr(start, end - start);
            ++lineNo;
            start = end + 1;
        }
        std::string_view line = logical;
        std::size_t first = line.find_first_not_of(" \t\r");
        if (first != std::string_view::npos && line[first] == '#') {
            std::string_view rest = line.substr(first + 1);
            std::size_t k = rest.find_first_not_of(" \t");
            rest = k == std::string_view::npos ? std::string_view() : rest.substr(k);
            std::size_t w = 0;
            while (w < rest.size() && IsIdentChar(rest[w])) ++w;
            std::string word(rest.substr(0, w));
            std::string_view args = rest.substr(w);
            if (word == "if" || word == "ifdef" || word == "ifndef") {
                bool value = false;
                if (active()) {
                    std::vector<Token> toks;
                    TokenizeLine(args, file, firstLine, toks);
                    if (word == "if") {
                        value = numbers_.EvaluateLine(std::move(toks), 0) != 0;
                    } else {
                        if (toks.empty() || toks[0].kind != TokenKind::Ident) {
                            Fail(file, firstLine, "#" + word + " needs a name");
                        }
                        value = numbers_.IsDefined(toks[0].text) == (word == "ifdef");
                    }
                }
                bool parent = active();
                conds.push_back({parent, parent && value, parent && value, firstLine});
            } else if (word == "elif") {
                if (conds.empty()) Fail(file, firstLine, "#elif without #if");
                Cond& c = conds.back();
                if (c.parentActive && !c.taken) {
                    std::vector<Token> toks;
                    TokenizeLine(args, file, firstLine, toks);
                    c.active = numbers_.EvaluateLine(std::move(toks), 0) != 0;
                    c.taken = c.active;
                } else {
                    c.active = false;
                }
            } else if (word == "else") {
                if (conds.empty()) Fail(file, firstLine, "#else without #if");
                Cond& c = conds.back();
                c.active = c.parentActive && !c.taken;
                c.taken = true;
            } else if (word == "endif") {
                if (conds.empty()) Fail(file, firstLine, "#endif without #if");
                conds.pop_back();
            } else if (active()) {
                Directive(line.substr(first + 1), file, firstLine, depth);
            }
            continue;
        }
        if (active()) TokenizeLine(line, file, firstLine, tokens_);
    }
    if (!conds.empty()) Fail(file, conds.back().line, "#if without #endif");
}

void Preprocessor::Directive(std::string_view text, int file, int lineNo, int depth) {
    std::size_t k = text.find_first_not_of(" \t");
    text = k == std::string_view::npos ? std::string_view() : text.substr(k);
    std::size_t w = 0;
    while (w < text.size() && IsIdentChar(text[w])) ++w;
    std::string word(text.substr(0, w));
    std::string_view args = text.substr(w);

    if (word == "define") {
        std::size_t a = args.find_first_not_of(" \t");
        if (a == std::string_view::npos || !IsIdentStart(args[a])) Fail(file, lineNo, "#define needs a name");
        std::size_t b = a;
        while (b < args.size() && IsIdentChar(args[b])) ++b;
        std::string name(args.substr(a, b - a));
        std::vector<Token> value;
        if (b < args.size() && args[b] == '(') {
            numbers_.Define(name, {});  // function-like macro: known as defined, has no value
            return;
        }
        TokenizeLine(args.substr(b), file, lineNo, value);
        numbers_.Define(name, std::move(value));
    } else if (word == "undef") {
        std::vector<Token> toks;
        TokenizeLine(args, file, lineNo, toks);
        if (!toks.empty()) numbers_.Undefine(toks[0].text);
    } else if (word == "include") {
        std::size_t a = args.find_first_not_of(" \t");
        if (a == std::string_view::npos) Fail(file, lineNo, "#include needs a file name");
        char open = args[a];
        char close = open == '<' ? '>' : '"';
        if (open != '<' && open != '"') Fail(file, lineNo, "#include needs a file name");
        std::size_t b = args.find(close, a + 1);
        if (b == std::string_view::npos) Fail(file, lineNo, "#include file name not closed");
        std::string includeName(args.substr(a + 1, b - a - 1));
        std::string lower = includeName;
        std::transform(lower.begin(), lower.end(), lower.begin(),
                       [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
        bool system = open == '<';
        for (const char* h : kSystemHeaders) {
            if (lower == h) system = true;
        }
        if (system) return;  // the built-in names stand for the system headers
        std::optional<std::string> content;
        if (readInclude_) content = readInclude_(includeName);
        if (!content) Fail(file, lineNo, "cannot read included file '" + includeName + "'");
        Preprocess(*content, includeName, depth + 1);
    } else if (word == "pragma" || word == "error" || word == "line" || word.empty()) {
        if (word == "error") Fail(file, lineNo, "#error" + std::string(args));
        // #pragma code_page(...) and the like: nothing to do, the text is UTF-8.
    } else {
        Fail(file, lineNo, "unknown directive #" + word);
    }
}

}  // namespace halvex::rc
