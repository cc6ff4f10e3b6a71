#include "platform/gui/resource_script.h"

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <memory>
#include <cctype>
#include <sstream>
#include <unordered_map>

namespace halvex {
namespace {

// ---------------------------------------------------------------------------------------
// Windows values of the names a dialog script uses.

struct NamedValue {
    const char* name;
    uint32_t value;
};

constexpr NamedValue kStyleConstants[] = {
    // Window styles.
    {"WS_OVERLAPPED", 0x00000000}, {"WS_POPUP", 0x80000000}, {"WS_CHILD", 0x40000000},
    {"WS_MINIMIZE", 0x20000000}, {"WS_VISIBLE", 0x10000000}, {"WS_DISABLED", 0x08000000},
    {"WS_CLIPSIBLINGS", 0x04000000}, {"WS_CLIPCHILDREN", 0x02000000},
    {"WS_MAXIMIZE", 0x01000000}, {"WS_CAPTION", 0x00C00000}, {"WS_BORDER", 0x00800000},
    {"WS_DLGFRAME", 0x00400000}, {"WS_VSCROLL", 0x00200000}, {"WS_HSCROLL", 0x00100000},
    {"WS_SYSMENU", 0x00080000}, {"WS_THICKFRAME", 0x00040000}, {"WS_GROUP", 0x00020000},
    {"WS_TABSTOP", 0x00010000}, {"WS_MINIMIZEBOX", 0x00020000},
    {"WS_MAXIMIZEBOX", 0x00010000}, {"WS_TILED", 0x00000000}, {"WS_ICONIC", 0x20000000},
    {"WS_SIZEBOX", 0x00040000}, {"WS_OVERLAPPEDWINDOW", 0x00CF0000},
    {"WS_POPUPWINDOW", 0x80880000}, {"WS_CHILDWINDOW", 0x40000000},
    // Extended window styles.
    {"WS_EX_DLGMODALFRAME", 0x00000001}, {"WS_EX_NOPARENTNOTIFY", 0x00000004},
    {"WS_EX_TOPMOST", 0x00000008}, {"WS_EX_ACCEPTFILES", 0x00000010},
    {"WS_EX_TRANSPARENT", 0x00000020}, {"WS_EX_MDICHILD", 0x00000040},
    {"WS_EX_TOOLWINDOW", 0x00000080}, {"WS_EX_WINDOWEDGE", 0x00000100},
    {"WS_EX_CLIENTEDGE", 0x00000200}, {"WS_EX_CONTEXTHELP", 0x00000400},
    {"WS_EX_RIGHT", 0x00001000}, {"WS_EX_LEFT", 0x00000000}, {"WS_EX_RTLREADING", 0x00002000},
    {"WS_EX_LTRREADING", 0x00000000}, {"WS_EX_LEFTSCROLLBAR", 0x00004000},
    {"WS_EX_RIGHTSCROLLBAR", 0x00000000}, {"WS_EX_CONTROLPARENT", 0x00010000},
    {"WS_EX_STATICEDGE", 0x00020000}, {"WS_EX_APPWINDOW", 0x00040000},
    {"WS_EX_LAYERED", 0x00080000}, {"WS_EX_NOINHERITLAYOUT", 0x00100000},
    {"WS_EX_LAYOUTRTL", 0x00400000}, {"WS_EX_COMPOSITED", 0x02000000},
    {"WS_EX_NOACTIVATE", 0x08000000},
    // Dialog styles.
    {"DS_ABSALIGN", 0x01}, {"DS_SYSMODAL", 0x02}, {"DS_LOCALEDIT", 0x20}, {"DS_SETFONT", 0x40},
    {"DS_MODALFRAME", 0x80}, {"DS_NOIDLEMSG", 0x100}, {"DS_SETFOREGROUND", 0x200},
    {"DS_3DLOOK", 0x0004}, {"DS_FIXEDSYS", 0x0008}, {"DS_NOFAILCREATE", 0x0010},
    {"DS_CONTROL", 0x0400}, {"DS_CENTER", 0x0800}, {"DS_CENTERMOUSE", 0x1000},
    {"DS_CONTEXTHELP", 0x2000}, {"DS_SHELLFONT", 0x0048},
    // Button styles.
    {"BS_PUSHBUTTON", 0x0}, {"BS_DEFPUSHBUTTON", 0x1}, {"BS_CHECKBOX", 0x2},
    {"BS_AUTOCHECKBOX", 0x3}, {"BS_RADIOBUTTON", 0x4}, {"BS_3STATE", 0x5},
    {"BS_AUTO3STATE", 0x6}, {"BS_GROUPBOX", 0x7}, {"BS_USERBUTTON", 0x8},
    {"BS_AUTORADIOBUTTON", 0x9}, {"BS_PUSHBOX", 0xA}, {"BS_OWNERDRAW", 0xB},
    {"BS_TYPEMASK", 0xF}, {"BS_LEFTTEXT", 0x20}, {"BS_RIGHTBUTTON", 0x20}, {"BS_TEXT", 0x0},
    {"BS_ICON", 0x40}, {"BS_BITMAP", 0x80}, {"BS_LEFT", 0x100}, {"BS_RIGHT", 0x200},
    {"BS_CENTER", 0x300}, {"BS_TOP", 0x400}, {"BS_BOTTOM", 0x800}, {"BS_VCENTER", 0xC00},
    {"BS_PUSHLIKE", 0x1000}, {"BS_MULTILINE", 0x2000}, {"BS_NOTIFY", 0x4000},
    {"BS_FLAT", 0x8000},
    // Static styles.
    {"SS_LEFT", 0x0}, {"SS_CENTER", 0x1}, {"SS_RIGHT", 0x2}, {"SS_ICON", 0x3},
    {"SS_BLACKRECT", 0x4}, {"SS_GRAYRECT", 0x5}, {"SS_WHITERECT", 0x6}, {"SS_BLACKFRAME", 0x7},
    {"SS_GRAYFRAME", 0x8}, {"SS_WHITEFRAME", 0x9}, {"SS_USERITEM", 0xA}, {"SS_SIMPLE", 0xB},
    {"SS_LEFTNOWORDWRAP", 0xC}, {"SS_OWNERDRAW", 0xD}, {"SS_BITMAP", 0xE},
    {"SS_ENHMETAFILE", 0xF}, {"SS_ETCHEDHORZ", 0x10}, {"SS_ETCHEDVERT", 0x11},
    {"SS_ETCHEDFRAME", 0x12}, {"SS_TYPEMASK", 0x1F}, {"SS_REALSIZECONTROL", 0x40},
    {"SS_NOPREFIX", 0x80}, {"SS_NOTIFY", 0x100}, {"SS_CENTERIMAGE", 0x200},
    {"SS_RIGHTJUST", 0x400}, {"SS_REALSIZEIMAGE", 0x800}, {"SS_SUNKEN", 0x1000},
    {"SS_EDITCONTROL", 0x2000}, {"SS_ENDELLIPSIS", 0x4000}, {"SS_PATHELLIPSIS", 0x8000},
    {"SS_WORDELLIPSIS", 0xC000},
    // Edit styles.
    {"ES_LEFT", 0x0}, {"ES_CENTER", 0x1}, {"ES_RIGHT", 0x2}, {"ES_MULTILINE", 0x4},
    {"ES_UPPERCASE", 0x8}, {"ES_LOWERCASE", 0x10}, {"ES_PASSWORD", 0x20},
    {"ES_AUTOVSCROLL", 0x40}, {"ES_AUTOHSCROLL", 0x80}, {"ES_NOHIDESEL", 0x100},
    {"ES_OEMCONVERT", 0x400}, {"ES_READONLY", 0x800}, {"ES_WANTRETURN", 0x1000},
    {"ES_NUMBER", 0x2000},
    // Combo box, list box and scroll bar styles.
    {"CBS_SIMPLE", 0x1}, {"CBS_DROPDOWN", 0x2}, {"CBS_DROPDOWNLIST", 0x3},
    {"CBS_OWNERDRAWFIXED", 0x10}, {"CBS_OWNERDRAWVARIABLE", 0x20}, {"CBS_AUTOHSCROLL", 0x40},
    {"CBS_OEMCONVERT", 0x80}, {"CBS_SORT", 0x100}, {"CBS_HASSTRINGS", 0x200},
    {"CBS_NOINTEGRALHEIGHT", 0x400}, {"CBS_DISABLENOSCROLL", 0x800},
    {"LBS_NOTIFY", 0x1}, {"LBS_SORT", 0x2}, {"LBS_NOREDRAW", 0x4}, {"LBS_MULTIPLESEL", 0x8},
    {"LBS_OWNERDRAWFIXED", 0x10}, {"LBS_OWNERDRAWVARIABLE", 0x20}, {"LBS_HASSTRINGS", 0x40},
    {"LBS_USETABSTOPS", 0x80}, {"LBS_NOINTEGRALHEIGHT", 0x100}, {"LBS_MULTICOLUMN", 0x200},
    {"LBS_WANTKEYBOARDINPUT", 0x400}, {"LBS_EXTENDEDSEL", 0x800},
    {"LBS_DISABLENOSCROLL", 0x1000}, {"LBS_NODATA", 0x2000}, {"LBS_NOSEL", 0x4000},
    {"LBS_STANDARD", 0xA00003},
    {"SBS_HORZ", 0x0}, {"SBS_VERT", 0x1},
    // Link control styles.
    {"LWS_TRANSPARENT", 0x1}, {"LWS_IGNORERETURN", 0x2},
    // Standard dialog command ids and the "no id" of static controls.
    {"IDOK", 1}, {"IDCANCEL", 2}, {"IDABORT", 3}, {"IDRETRY", 4}, {"IDIGNORE", 5},
    {"IDYES", 6}, {"IDNO", 7}, {"IDCLOSE", 8}, {"IDHELP", 9}, {"IDC_STATIC", 0xFFFFFFFF},
    // Font weights and character sets of FONT statements.
    {"FW_DONTCARE", 0}, {"FW_THIN", 100}, {"FW_LIGHT", 300}, {"FW_NORMAL", 400},
    {"FW_MEDIUM", 500}, {"FW_SEMIBOLD", 600}, {"FW_BOLD", 700}, {"FW_HEAVY", 900},
    {"ANSI_CHARSET", 0}, {"DEFAULT_CHARSET", 1}, {"GB2312_CHARSET", 134},
    {"CHINESEBIG5_CHARSET", 136},
    // Languages of LANGUAGE statements.
    {"LANG_NEUTRAL", 0x00}, {"LANG_CHINESE", 0x04}, {"LANG_CHINESE_SIMPLIFIED", 0x04},
    {"LANG_ENGLISH", 0x09}, {"SUBLANG_NEUTRAL", 0x00}, {"SUBLANG_DEFAULT", 0x01},
    {"SUBLANG_SYS_DEFAULT", 0x02}, {"SUBLANG_CHINESE_SIMPLIFIED", 0x02},
    {"SUBLANG_ENGLISH_US", 0x01},
};

// Names of system headers whose content is the built-in table above.
constexpr const char* kSystemHeaders[] = {"windows.h", "winres.h", "afxres.h", "commctrl.h",
                                          "winuser.h", "winresrc.h"};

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

// ---------------------------------------------------------------------------------------
// Tokens.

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

class Parser {
public:
    Parser(const ResourceIncludeReader& readInclude) : readInclude_(readInclude) {}

    ResourceScriptResult Run(std::string_view text, std::string_view name);

private:
    // Preprocessing: files, lines, directives, tokens.
    void Preprocess(std::string_view text, const std::string& name, int depth);
    void TokenizeLine(std::string_view line, int file, int lineNo, std::vector<Token>& out);
    void Directive(std::string_view line, int file, int lineNo, int depth);
    [[noreturn]] void Fail(int file, int line, std::string message) {
        throw ParseFailure{file, line, std::move(message)};
    }
    [[noreturn]] void Fail(const Token& at, std::string message) {
        Fail(at.file, at.line, std::move(message));
    }

    // Symbols.
    std::optional<int64_t> SymbolValue(const std::string& name, int depth);
    bool IsDefined(const std::string& name) const;

    // Token stream.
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
    bool AtBegin() const { return AtPunct("{") || AtKeyword("BEGIN"); }
    bool AtEnd() const { return AtPunct("}") || AtKeyword("END"); }
    void ExpectComma();
    void SkipOptionalComma() {
        if (AtPunct(",")) Next();
    }

    // Expressions over the token stream.
    int64_t Expr();
    int64_t OrExpr();
    int64_t AndExpr();
    int64_t AddExpr();
    int64_t MulExpr();
    int64_t Unary();
    uint32_t StyleExpr(uint32_t defaults);

    // Resource statements.
    void Statement();
    void Dialog(int id, bool extended);
    bool ControlStatement(DialogTemplate& dialog);
    void SkipBlock();
    void SkipMemoryOptions();
    std::string StringToken(const char* what);

    // Expressions inside #if lines, on their own token list.
    int64_t EvaluateLine(std::vector<Token> tokens, int depth);

    const ResourceIncludeReader& readInclude_;
    std::vector<std::string> fileNames_;
    std::vector<Token> tokens_;
    std::size_t pos_ = 0;
    // Macros: the tokens of their value; evaluated when used.
    std::unordered_map<std::string, std::vector<Token>> macros_;
    int evalDepth_ = 0;
    int nesting_ = 0;
    ResourceScript script_;
};

// ---------------------------------------------------------------------------------------
// Preprocessing.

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

bool IsIdentStart(char c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || c == '_';
}
bool IsIdentChar(char c) { return IsIdentStart(c) || (c >= '0' && c <= '9'); }

void Parser::TokenizeLine(std::string_view line, int file, int lineNo, std::vector<Token>& out) {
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
                    int v = d <= '9' ? d - '0' : (d | 0x20) - 'a' + 10;
                    value = ((value << 4) | v) & 0xFFFFFFFFLL;
                    any = true;
                }
            } else {
                while (i < line.size() && line[i] >= '0' && line[i] <= '9') {
                    value = (value * 10 + (line[i++] - '0')) & 0xFFFFFFFFLL;
                    any = true;
                }
            }
            while (i < line.size() && (line[i] == 'L' || line[i] == 'l' || line[i] == 'U' || line[i] == 'u')) ++i;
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

void Parser::Preprocess(std::string_view text, const std::string& name, int depth) {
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
                        value = EvaluateLine(std::move(toks), 0) != 0;
                    } else {
                        if (toks.empty() || toks[0].kind != TokenKind::Ident) {
                            Fail(file, firstLine, "#" + word + " needs a name");
                        }
                        value = IsDefined(toks[0].text) == (word == "ifdef");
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
                    c.active = EvaluateLine(std::move(toks), 0) != 0;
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

void Parser::Directive(std::string_view text, int file, int lineNo, int depth) {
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
            macros_[name] = {};  // function-like macro: known as defined, has no value
            return;
        }
        TokenizeLine(args.substr(b), file, lineNo, value);
        macros_[name] = std::move(value);
    } else if (word == "undef") {
        std::vector<Token> toks;
        TokenizeLine(args, file, lineNo, toks);
        if (!toks.empty()) macros_.erase(toks[0].text);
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

bool Parser::IsDefined(const std::string& name) const {
    if (macros_.count(name)) return true;
    if (name == "RC_INVOKED") return true;
    return LookupStyleConstant(name).has_value();
}

std::optional<int64_t> Parser::SymbolValue(const std::string& name, int depth) {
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

int64_t Parser::EvaluateLine(std::vector<Token> tokens, int depth) {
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

int64_t Parser::Expr() { return OrExpr(); }

int64_t Parser::OrExpr() {
    int64_t v = AndExpr();
    while (AtPunct("|")) {
        Next();
        v |= AndExpr();
    }
    return v;
}

int64_t Parser::AndExpr() {
    int64_t v = AddExpr();
    while (AtPunct("&")) {
        Next();
        v &= AddExpr();
    }
    return v;
}

int64_t Parser::AddExpr() {
    int64_t v = MulExpr();
    while (AtPunct("+") || AtPunct("-")) {
        bool plus = Next().text == "+";
        int64_t w = MulExpr();
        v = plus ? v + w : v - w;
    }
    return v;
}

int64_t Parser::MulExpr() {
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

int64_t Parser::Unary() {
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
uint32_t Parser::StyleExpr(uint32_t defaults) {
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

void Parser::ExpectComma() {
    if (!AtPunct(",")) {
        const Token& t = Peek();
        Fail(t, t.kind == TokenKind::End ? "unexpected end of the script" : "',' expected, found '" + t.text + "'");
    }
    Next();
}

std::string Parser::StringToken(const char* what) {
    const Token& t = Peek();
    if (t.kind != TokenKind::String) {
        Fail(t, std::string(what) + " expected, found '" + t.text + "'");
    }
    Next();
    return t.text;
}

// ---------------------------------------------------------------------------------------
// Resource statements.

constexpr const char* kMemoryOptions[] = {"DISCARDABLE", "MOVEABLE", "FIXED", "PURE", "IMPURE",
                                          "PRELOAD", "LOADONCALL", "SHARED", "NONSHARED"};

void Parser::SkipMemoryOptions() {
    for (;;) {
        bool skipped = false;
        for (const char* opt : kMemoryOptions) {
            if (AtKeyword(opt)) {
                Next();
                skipped = true;
                break;
            }
        }
        if (!skipped) return;
    }
}

void Parser::SkipBlock() {
    const Token& open = Peek();
    if (!AtBegin()) Fail(open, "BEGIN expected, found '" + open.text + "'");
    Next();
    int level = 1;
    while (level > 0) {
        if (Peek().kind == TokenKind::End) Fail(open, "BEGIN without its END");
        if (AtBegin()) ++level;
        else if (AtEnd()) --level;
        Next();
    }
}

void Parser::Statement() {
    const Token& first = Peek();
    if (first.kind == TokenKind::Ident && EqualsNoCase(first.text, "LANGUAGE")) {
        Next();
        Expr();
        ExpectComma();
        Expr();
        return;
    }
    if (first.kind == TokenKind::Ident && EqualsNoCase(first.text, "STRINGTABLE")) {
        Next();
        while (!AtBegin()) {
            if (Peek().kind == TokenKind::End) Fail(first, "STRINGTABLE without BEGIN");
            Next();
        }
        SkipBlock();
        return;
    }
    if (first.kind != TokenKind::Ident && first.kind != TokenKind::Number) {
        Fail(first, "resource name expected, found '" + first.text + "'");
    }
    Token nameToken = Next();
    const Token& typeToken = Peek();
    if (typeToken.kind != TokenKind::Ident && typeToken.kind != TokenKind::Number) {
        Fail(typeToken, "resource type expected after '" + nameToken.text + "'");
    }
    Token type = Next();

    // The name as a number: a literal or a #define; other names are named resources.
    std::optional<int64_t> id;
    if (nameToken.kind == TokenKind::Number) id = nameToken.number;
    else id = SymbolValue(nameToken.text, 0);

    bool isDialog = type.kind == TokenKind::Ident && EqualsNoCase(type.text, "DIALOG");
    bool isDialogEx = type.kind == TokenKind::Ident && EqualsNoCase(type.text, "DIALOGEX");
    if (isDialog || isDialogEx) {
        if (!id) Fail(nameToken, "dialog '" + nameToken.text + "' has no number");
        Dialog(static_cast<int>(*id), isDialogEx);
        return;
    }
    SkipMemoryOptions();
    if (Peek().kind == TokenKind::String) {
        std::string file = Next().text;
        bool bitmap = type.kind == TokenKind::Ident && EqualsNoCase(type.text, "BITMAP");
        bool icon = type.kind == TokenKind::Ident && EqualsNoCase(type.text, "ICON");
        if (bitmap || icon) {
            if (!id) Fail(nameToken, "resource '" + nameToken.text + "' has no number");
            script_.files.push_back({bitmap ? ResourceKind::Bitmap : ResourceKind::Icon,
                                     static_cast<int>(*id), std::move(file)});
        }
        return;
    }
    // Any other resource: its options up to the block, then the block.
    while (!AtBegin()) {
        if (Peek().kind == TokenKind::End) Fail(type, "resource '" + nameToken.text + "' has no data");
        if (Peek().kind == TokenKind::String) {  // a file given after options
            Next();
            return;
        }
        Next();
    }
    SkipBlock();
}

void Parser::Dialog(int id, bool extended) {
    DialogTemplate dialog;
    dialog.id = id;
    dialog.extended = extended;
    SkipMemoryOptions();
    dialog.x = static_cast<int>(Expr());
    ExpectComma();
    dialog.y = static_cast<int>(Expr());
    ExpectComma();
    dialog.cx = static_cast<int>(Expr());
    ExpectComma();
    dialog.cy = static_cast<int>(Expr());
    if (extended && AtPunct(",")) {  // help id
        Next();
        Expr();
    }

    // Optional statements up to BEGIN.
    bool styleGiven = false;
    bool captionGiven = false;
    uint32_t style = 0x80000000 | 0x00800000 | 0x00080000;  // WS_POPUP | WS_BORDER | WS_SYSMENU
    while (!AtBegin()) {
        const Token& t = Peek();
        if (t.kind != TokenKind::Ident) {
            Fail(t, t.kind == TokenKind::End ? "dialog without BEGIN" : "dialog statement expected, found '" + t.text + "'");
        }
        Token word = Next();
        if (EqualsNoCase(word.text, "STYLE")) {
            style = StyleExpr(0);
            styleGiven = true;
        } else if (EqualsNoCase(word.text, "EXSTYLE")) {
            dialog.exStyle = StyleExpr(0);
        } else if (EqualsNoCase(word.text, "CAPTION")) {
            dialog.caption = Utf8ToUtf16(StringToken("caption text"));
            captionGiven = true;
        } else if (EqualsNoCase(word.text, "FONT")) {
            dialog.hasFont = true;
            dialog.font.pointSize = static_cast<int>(Expr());
            ExpectComma();
            dialog.font.faceName = Utf8ToUtf16(StringToken("font face name"));
            if (extended && AtPunct(",")) {
                Next();
                dialog.font.weight = static_cast<int>(Expr());
                if (AtPunct(",")) {
                    Next();
                    dialog.font.italic = Expr() != 0;
                    if (AtPunct(",")) {
                        Next();
                        dialog.font.charset = static_cast<int>(Expr());
                    }
                }
            }
        } else if (EqualsNoCase(word.text, "CLASS") || EqualsNoCase(word.text, "MENU")) {
            Next();  // a string or a name; neither is used here
        } else if (EqualsNoCase(word.text, "LANGUAGE")) {
            Expr();
            ExpectComma();
            Expr();
        } else if (EqualsNoCase(word.text, "CHARACTERISTICS") || EqualsNoCase(word.text, "VERSION")) {
            Expr();
        } else {
            Fail(word, "unknown dialog statement '" + word.text + "'");
        }
    }
    if (captionGiven && !styleGiven) style |= 0x00C00000;  // WS_CAPTION
    if (dialog.hasFont) style |= 0x40;                     // DS_SETFONT
    dialog.style = style;

    const Token& begin = Next();
    while (!AtEnd()) {
        if (Peek().kind == TokenKind::End) Fail(begin, "dialog BEGIN without its END");
        if (!ControlStatement(dialog)) Fail(Peek(), "control statement expected, found '" + Peek().text + "'");
    }
    Next();
    script_.dialogs.push_back(std::move(dialog));
}

struct ControlForm {
    const char* keyword;
    ControlKind kind;
    const char16_t* className;
    uint32_t defaults;  // besides WS_CHILD | WS_VISIBLE
    bool hasText;
};

constexpr uint32_t kTab = 0x00010000;    // WS_TABSTOP
constexpr uint32_t kGroup = 0x00020000;  // WS_GROUP
constexpr uint32_t kBorder = 0x00800000; // WS_BORDER

constexpr ControlForm kControlForms[] = {
    {"LTEXT", ControlKind::LText, u"Static", 0x0 | kGroup, true},
    {"RTEXT", ControlKind::RText, u"Static", 0x2 | kGroup, true},
    {"CTEXT", ControlKind::CText, u"Static", 0x1 | kGroup, true},
    {"PUSHBUTTON", ControlKind::PushButton, u"Button", 0x0 | kTab, true},
    {"DEFPUSHBUTTON", ControlKind::DefPushButton, u"Button", 0x1 | kTab, true},
    {"PUSHBOX", ControlKind::PushBox, u"Button", 0xA | kTab, true},
    {"GROUPBOX", ControlKind::GroupBox, u"Button", 0x7, true},
    {"CHECKBOX", ControlKind::CheckBox, u"Button", 0x2 | kTab, true},
    {"AUTOCHECKBOX", ControlKind::AutoCheckBox, u"Button", 0x3 | kTab, true},
    {"RADIOBUTTON", ControlKind::RadioButton, u"Button", 0x4 | kTab, true},
    {"AUTORADIOBUTTON", ControlKind::AutoRadioButton, u"Button", 0x9 | kTab, true},
    {"STATE3", ControlKind::State3, u"Button", 0x5 | kTab, true},
    {"AUTO3STATE", ControlKind::Auto3State, u"Button", 0x6 | kTab, true},
    {"EDITTEXT", ControlKind::EditText, u"Edit", 0x0 | kBorder | kTab, false},
    {"COMBOBOX", ControlKind::ComboBox, u"ComboBox", 0x1 | kTab, false},
    {"LISTBOX", ControlKind::ListBox, u"ListBox", 0x1 | kBorder, false},
    {"SCROLLBAR", ControlKind::ScrollBar, u"ScrollBar", 0x0, false},
};

constexpr uint32_t kChildVisible = 0x40000000 | 0x10000000;  // WS_CHILD | WS_VISIBLE

// The class of a CONTROL statement: a string, or one of the predefined class keywords.
WString ControlClassName(const Token& t) {
    if (t.kind == TokenKind::String) return Utf8ToUtf16(t.text);
    static const char16_t* kClasses[] = {u"Button", u"Static", u"Edit", u"ListBox", u"ScrollBar", u"ComboBox"};
    for (const char16_t* c : kClasses) {
        std::u16string_view cv(c);
        if (t.text.size() == cv.size()) {
            bool same = true;
            for (std::size_t i = 0; i < cv.size(); ++i) {
                char a = static_cast<char>(cv[i]);
                char b = t.text[i];
                if ((a | 0x20) != (b | 0x20)) same = false;
            }
            if (same) return WString(cv);
        }
    }
    return Utf8ToUtf16(t.text);
}

bool Parser::ControlStatement(DialogTemplate& dialog) {
    const Token& t = Peek();
    if (t.kind != TokenKind::Ident) return false;
    DialogControl control;

    auto readText = [&]() {
        // Text: a string, or (for images) a resource number or name.
        const Token& v = Peek();
        if (v.kind == TokenKind::String) {
            control.text = Utf8ToUtf16(v.text);
            Next();
        } else if (v.kind == TokenKind::Ident && !SymbolValue(v.text, 0)) {
            control.text = Utf8ToUtf16(v.text);
            Next();
        } else {
            control.text = W(std::to_string(Expr()));
        }
    };
    auto readBox = [&](bool sizeOptional) {
        control.x = static_cast<int>(Expr());
        ExpectComma();
        control.y = static_cast<int>(Expr());
        if (sizeOptional && !AtPunct(",")) return false;
        ExpectComma();
        control.cx = static_cast<int>(Expr());
        ExpectComma();
        control.cy = static_cast<int>(Expr());
        return true;
    };
    auto readTail = [&](uint32_t defaults) {
        // [, style [, exstyle [, help id]]]
        control.style = defaults;
        if (AtPunct(",")) {
            Next();
            control.style = StyleExpr(defaults);
            if (AtPunct(",")) {
                Next();
                control.exStyle = StyleExpr(0);
                if (dialog.extended && AtPunct(",")) {
                    Next();
                    Expr();
                }
            }
        }
    };

    if (EqualsNoCase(t.text, "CONTROL")) {
        Next();
        control.kind = ControlKind::Control;
        readText();
        ExpectComma();
        control.id = static_cast<int>(Expr());
        ExpectComma();
        const Token& cls = Peek();
        if (cls.kind != TokenKind::String && cls.kind != TokenKind::Ident) Fail(cls, "control class expected");
        control.className = ControlClassName(cls);
        Next();
        ExpectComma();
        control.style = StyleExpr(kChildVisible);
        ExpectComma();
        readBox(false);
        if (AtPunct(",")) {
            Next();
            control.exStyle = StyleExpr(0);
            if (dialog.extended && AtPunct(",")) {
                Next();
                Expr();
            }
        }
    } else if (EqualsNoCase(t.text, "ICON")) {
        Next();
        control.kind = ControlKind::Icon;
        control.className = u"Static";
        readText();
        ExpectComma();
        control.id = static_cast<int>(Expr());
        ExpectComma();
        uint32_t defaults = kChildVisible | 0x3;  // SS_ICON
        control.style = defaults;
        if (readBox(true)) readTail(defaults);
    } else {
        const ControlForm* form = nullptr;
        for (const ControlForm& f : kControlForms) {
            if (EqualsNoCase(t.text, f.keyword)) form = &f;
        }
        if (!form) return false;
        Next();
        control.kind = form->kind;
        control.className = form->className;
        if (form->hasText) {
            readText();
            ExpectComma();
        }
        control.id = static_cast<int>(Expr());
        ExpectComma();
        readBox(false);
        readTail(kChildVisible | form->defaults);
    }
    // A DIALOGEX control may carry a data block.
    if (AtBegin()) SkipBlock();
    dialog.controls.push_back(std::move(control));
    return true;
}

ResourceScriptResult Parser::Run(std::string_view text, std::string_view name) {
    ResourceScriptResult result;
    try {
        Preprocess(text, std::string(name), 0);
        Token end;
        end.kind = TokenKind::End;
        end.file = 0;
        end.line = tokens_.empty() ? 0 : tokens_.back().line;
        tokens_.push_back(end);
        pos_ = 0;
        while (Peek().kind != TokenKind::End) Statement();
        for (const auto& [macro, value] : macros_) {
            if (std::optional<int64_t> v = SymbolValue(macro, 0)) script_.symbols[macro] = *v;
        }
        result.ok = true;
    } catch (const ParseFailure& failure) {
        std::string file = failure.file >= 0 && failure.file < static_cast<int>(fileNames_.size())
                               ? fileNames_[failure.file]
                               : std::string(name);
        result.error = file + ":" + std::to_string(failure.line) + ": " + failure.message;
        result.errorLine = failure.line;
    } catch (const std::exception& e) {  // memory exhaustion and the like
        result.error = std::string(name) + ": " + e.what();
    }
    result.script = std::move(script_);
    return result;
}

int MulDiv(int number, int numerator, int denominator) {
    int64_t product = static_cast<int64_t>(number) * numerator;
    int64_t half = denominator / 2;
    int64_t q = product >= 0 ? (product + half) / denominator : (product - half) / denominator;
    return static_cast<int>(q);
}

}  // namespace

const DialogControl* DialogTemplate::FindControl(int controlId) const {
    for (const DialogControl& c : controls) {
        if (c.id == controlId) return &c;
    }
    return nullptr;
}

const DialogTemplate* ResourceScript::FindDialog(int id) const {
    for (const DialogTemplate& d : dialogs) {
        if (d.id == id) return &d;
    }
    return nullptr;
}

const ResourceFile* ResourceScript::FindFile(ResourceKind kind, int id) const {
    for (const ResourceFile& f : files) {
        if (f.kind == kind && f.id == id) return &f;
    }
    return nullptr;
}

std::optional<uint32_t> LookupStyleConstant(std::string_view name) {
    for (const NamedValue& v : kStyleConstants) {
        if (name == v.name) return v.value;
    }
    return std::nullopt;
}

ResourceScriptResult ParseResourceScript(std::string_view text, std::string_view name,
                                         const ResourceIncludeReader& readInclude) {
    Parser parser(readInclude);
    return parser.Run(text, name);
}

namespace {
std::optional<std::string> ReadWholeFile(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    if (!in) return std::nullopt;
    std::ostringstream s;
    s << in.rdbuf();
    if (in.bad()) return std::nullopt;
    return std::move(s).str();
}
}  // namespace

ResourceScriptResult ParseResourceScriptFile(const std::string& path) {
    std::filesystem::path file(path);
    std::optional<std::string> text = ReadWholeFile(file);
    if (!text) {
        ResourceScriptResult result;
        result.error = path + ": cannot read the file";
        return result;
    }
    std::filesystem::path folder = file.parent_path();
    ResourceIncludeReader reader = [folder](std::string_view name) {
        std::string n(name);
        std::replace(n.begin(), n.end(), '\\', '/');
        return ReadWholeFile(folder / n);
    };
    return ParseResourceScript(*text, file.filename().string(), reader);
}

int DialogUnitsToPixelsX(int units, int baseX) { return MulDiv(units, baseX, 4); }

int DialogUnitsToPixelsY(int units, int baseY) { return MulDiv(units, baseY, 8); }

PixelBox DialogBoxToPixels(int x, int y, int cx, int cy, int baseX, int baseY) {
    return {DialogUnitsToPixelsX(x, baseX), DialogUnitsToPixelsY(y, baseY), DialogUnitsToPixelsX(cx, baseX),
            DialogUnitsToPixelsY(cy, baseY)};
}

}  // namespace halvex
