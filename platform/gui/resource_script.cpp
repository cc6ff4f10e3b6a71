// The grammar of a resource script: the statements of the preprocessed token list
// (rc_preprocessor.h) read into dialog templates and the file table.
#include "platform/gui/resource_script.h"

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "platform/gui/rc_expressions.h"
#include "platform/gui/rc_preprocessor.h"
#include "platform/gui/rc_tokens.h"

namespace halvex {
namespace {

using rc::EqualsNoCase;
using rc::Fail;
using rc::ParseFailure;
using rc::Token;
using rc::TokenKind;

// Statements are read through the expression reader's cursor, so every number in them
// may be an expression of #define names.
class Parser : private rc::ExpressionReader {
public:
    explicit Parser(const ResourceIncludeReader& readInclude) : readInclude_(readInclude) {}

    ResourceScriptResult Run(std::string_view text, std::string_view name);

private:
    // Braces and BEGIN / END are interchangeable, even within one block. These tests leave the
    // token in place; the caller consumes it.
    bool AtBegin() const { return AtPunct("{") || AtKeyword("BEGIN"); }
    bool AtEnd() const { return AtPunct("}") || AtKeyword("END"); }
    void ExpectComma();
    std::string StringToken(const char* what);

    // Resource statements.
    void Statement();
    void Dialog(int id, bool extended);
    bool ControlStatement(DialogTemplate& dialog);
    void SkipBlock();
    void SkipMemoryOptions();

    // Held by reference, so the caller's reader must outlive the parser.
    const ResourceIncludeReader& readInclude_;
    ResourceScript script_;
};

// Consumes the comma or throws. The end marker has no text to quote, so it gets a message of its
// own.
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
    // Read after Next(), so this relies on the reference from Peek() staying valid when the cursor
    // moves.
    return t.text;
}

// ---------------------------------------------------------------------------------------
// Resource statements.

constexpr const char* kMemoryOptions[] = {"DISCARDABLE", "MOVEABLE", "FIXED", "PURE", "IMPURE",
                                          "PRELOAD", "LOADONCALL", "SHARED", "NONSHARED"};

// Accepts the options in any order and number: each match restarts the scan of the list, and the
// first token that matches none of them ends it.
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

// Skips a block together with the blocks nested in it and stops just past the closing token. The
// level starts at 1 for the opening token already consumed, so { a { b } c } runs 1, 2, 1, 0. The
// opening token is kept so that a missing END is reported where the block began, not at the end of
// the script.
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

// Reads one top-level statement. LANGUAGE and STRINGTABLE have no name in front, so they are
// tested before the general form of name, type and data. Each path consumes at least one token or
// throws, which is what lets the loop in Run reach the end marker.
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
        // Whatever stands between the keyword and the block is dropped token by token; the End
        // test turns a missing block into an error.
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
        // Files of other types are consumed without being recorded. For example, 5 ICON "app.ico"
        // adds an Icon entry with id 5, while the same line with an unknown type adds nothing.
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

// Reads a dialog in three stages: the box, the optional statements in any order, then the
// controls. The template is built locally and stored after its END, so a dialog that fails halfway
// is absent from the partial result.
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
    // In a plain DIALOG a comma here is left in place, and the statement loop below rejects it.
    if (extended && AtPunct(",")) {  // help id
        Next();
        Expr();
    }

    // Optional statements up to BEGIN.
    bool styleGiven = false;
    bool captionGiven = false;
    // These bits, 0x80880000 together, hold only while no STYLE statement is given; STYLE replaces
    // them instead of adding to them.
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
            // Weight, italic and charset are positional, each readable only after the one before
            // it; those left out keep the defaults of DialogFont.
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
    // Settled after the loop because CAPTION and FONT may stand before or after STYLE. With a
    // caption, a font and no STYLE, 0x80880000 becomes 0x80C80000 and then 0x80C80040. With a
    // STYLE statement, a caption adds nothing, but a font still sets its bit.
    if (captionGiven && !styleGiven) style |= 0x00C00000;  // WS_CAPTION
    if (dialog.hasFont) style |= 0x40;                     // DS_SETFONT
    dialog.style = style;

    const Token& begin = Next();
    while (!AtEnd()) {
        if (Peek().kind == TokenKind::End) Fail(begin, "dialog BEGIN without its END");
        // ControlStatement returns false before consuming anything, so Peek() still shows the
        // offending token.
        if (!ControlStatement(dialog)) Fail(Peek(), "control statement expected, found '" + Peek().text + "'");
    }
    Next();
    script_.dialogs.push_back(std::move(dialog));
}

// One row for each control keyword that shares the common layout: text if hasText, id, box, then
// the optional tail. CONTROL and ICON order their fields differently and are handled apart in
// ControlStatement.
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

// The low bits belong to the window class, so the same 0x1 is a different style under Static,
// Button and ListBox. With the child and visible bits added, PUSHBUTTON starts from 0x50010000 and
// EDITTEXT from 0x50810000. Keywords must stay unique, as the lookup keeps the last match.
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
                // Setting 0x20 on both sides ignores the case of ASCII letters, and the class
                // names hold nothing else. A match returns the table's spelling, so BUTTON becomes
                // "Button".
                if ((a | 0x20) != (b | 0x20)) same = false;
            }
            if (same) return WString(cv);
        }
    }
    // A name that is no predefined class passes through unchanged as the class name.
    return Utf8ToUtf16(t.text);
}

// Reads one control and appends it to the dialog. It returns false, with nothing consumed, when
// the token starts no control; errors after the keyword throw. The lambdas hold the parts that the
// three layouts share and write straight into `control`.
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
    // Returns false just when an optional size is left out, leaving cx and cy at 0. With
    // sizeOptional false it returns true or throws, which is why those callers ignore the result.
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
                // The help id is evaluated to move past it and then discarded. A plain DIALOG
                // leaves this comma unread, and the next control statement fails on it.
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
        // In this layout the style is required and stands before the box, so readTail cannot be
        // used. The child and visible bits, 0x50000000, are supplied even when the script does not
        // name them.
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
        // Needed because readTail is skipped when the size is omitted: a style can only follow a
        // size, and the icon would otherwise be left with style 0.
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

// Drives the whole parse: preprocess, add the end marker, read statements, then evaluate the
// symbols. Exceptions stop here and become error text. The script is moved out in either case, so
// statements finished before a failure reach the caller, and the parser is not meant for a second
// run.
ResourceScriptResult Parser::Run(std::string_view text, std::string_view name) {
    ResourceScriptResult result;
    // Declared outside the try block because the handler needs its file names to turn a failure's
    // index into a name.
    rc::Preprocessor preprocessor(readInclude_, *this);
    try {
        preprocessor.Preprocess(text, std::string(name), 0);
        std::vector<Token>& tokens = preprocessor.Tokens();
        Token end;
        end.kind = TokenKind::End;
        end.file = 0;
        end.line = tokens.empty() ? 0 : tokens.back().line;
        tokens.push_back(end);
        SetTokens(std::move(tokens));
        while (Peek().kind != TokenKind::End) Statement();
        // Runs after the last statement, so the table holds the values as they stand at the end of
        // the script. Macros without a numeric value are left out.
        for (const auto& [macro, value] : Macros()) {
            if (std::optional<int64_t> v = SymbolValue(macro, 0)) script_.symbols[macro] = *v;
        }
        result.ok = true;
    } catch (const ParseFailure& failure) {
        const std::vector<std::string>& fileNames = preprocessor.FileNames();
        // An index outside the list falls back to the script's label. The finished text reads like
        // main.rc:12: ',' expected, found 'END'.
        std::string file = failure.file >= 0 && failure.file < static_cast<int>(fileNames.size())
                               ? fileNames[failure.file]
                               : std::string(name);
        result.error = file + ":" + std::to_string(failure.line) + ": " + failure.message;
        result.errorLine = failure.line;
    } catch (const std::exception& e) {  // memory exhaustion and the like
        // No position is known for these, so errorLine stays 0.
        result.error = std::string(name) + ": " + e.what();
    }
    result.script = std::move(script_);
    return result;
}

}  // namespace

// The pointer refers into `controls` and is valid until that vector changes or the template is
// destroyed; null means no match.
const DialogControl* DialogTemplate::FindControl(int controlId) const {
    for (const DialogControl& c : controls) {
        if (c.id == controlId) return &c;
    }
    return nullptr;
}

// Searches in script order, so the first of two dialogs with the same id wins.
const DialogTemplate* ResourceScript::FindDialog(int id) const {
    for (const DialogTemplate& d : dialogs) {
        if (d.id == id) return &d;
    }
    return nullptr;
}

// Kind and id must both match, since a bitmap and an icon may share a number.
const ResourceFile* ResourceScript::FindFile(ResourceKind kind, int id) const {
    for (const ResourceFile& f : files) {
        if (f.kind == kind && f.id == id) return &f;
    }
    return nullptr;
}

ResourceScriptResult ParseResourceScript(std::string_view text, std::string_view name,
                                         const ResourceIncludeReader& readInclude) {
    // A new parser for each call keeps the symbols of one script out of the next.
    Parser parser(readInclude);
    return parser.Run(text, name);
}

namespace {
std::optional<std::string> ReadWholeFile(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    if (!in) return std::nullopt;
    std::ostringstream s;
    // Inserting an empty buffer sets the fail bit on `s`, not on `in`, so an empty file gives an
    // empty string instead of nothing. Binary mode keeps the line endings as they are; the
    // tokenizer skips '\r'.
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
    // The folder is captured by value, so the reader does not depend on this function's locals.
    // Backslashes become slashes, which std::filesystem accepts as separators on Windows and
    // elsewhere: res\ids.h is opened as res/ids.h.
    ResourceIncludeReader reader = [folder](std::string_view name) {
        std::string n(name);
        std::replace(n.begin(), n.end(), '\\', '/');
        return ReadWholeFile(folder / n);
    };
    return ParseResourceScript(*text, file.filename().string(), reader);
}

}  // namespace halvex
