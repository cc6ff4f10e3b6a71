// Reading of a resource script in the standard Windows .rc form: the DIALOG / DIALOGEX
// templates and the BITMAP / ICON file table. The same script compiles with the Windows
// resource compiler; here it is read at run time and the window layer builds its
// dialogs from the parsed templates.
//
// What is understood: #include "file" (followed through the caller's include reader),
// #define NAME value (numbers and expressions of other names), #undef, #if / #ifdef /
// #ifndef / #elif / #else / #endif with defined(), #pragma (ignored: the text is UTF-8);
// // and /* */ comments; STYLE / EXSTYLE / CAPTION / FONT / CLASS / MENU / LANGUAGE
// statements; the control statements CONTROL, LTEXT, RTEXT, CTEXT, PUSHBUTTON,
// DEFPUSHBUTTON, GROUPBOX, CHECKBOX, AUTOCHECKBOX, RADIOBUTTON, AUTORADIOBUTTON,
// STATE3, AUTO3STATE, PUSHBOX, EDITTEXT, COMBOBOX, LISTBOX, SCROLLBAR and ICON;
// style expressions with |, NOT, parentheses and the WS_, DS_, BS_, SS_, ES_ ... names
// resolved to their Windows values. Other resource statements (STRINGTABLE, VERSIONINFO,
// MENU blocks, ...) are skipped as whole blocks.
//
// The reader is in parts: rc_tokens.h (the tokens of a line), rc_preprocessor.h (includes,
// #define and #if), rc_expressions.h (the #define table and number expressions),
// rc_styles.h (the style names) and resource_script.cpp (the grammar of the statements).
#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/text.h"

namespace halvex {

// The statement that declared a control in the script.
enum class ControlKind {
    Control,          // CONTROL text, id, class, style, x, y, cx, cy [, exstyle]
    LText,
    RText,
    CText,
    PushButton,
    DefPushButton,
    PushBox,
    GroupBox,
    CheckBox,
    AutoCheckBox,
    RadioButton,
    AutoRadioButton,
    State3,
    Auto3State,
    Icon,
    EditText,
    ComboBox,
    ListBox,
    ScrollBar,
};

struct DialogFont {
    int pointSize = 0;
    WString faceName;
    int weight = 400;    // FW_NORMAL unless the FONT statement of a DIALOGEX says otherwise
    bool italic = false;
    int charset = 1;     // DEFAULT_CHARSET
};

struct DialogControl {
    ControlKind kind = ControlKind::Control;
    WString className;   // "Button", "Static", "Edit", "SysLink", ... (the class the kind implies)
    WString text;        // for ICON and image statics given by number: that number in decimal
    int id = 0;
    int x = 0;           // position and size in dialog units
    int y = 0;
    int cx = 0;
    int cy = 0;
    uint32_t style = 0;  // final style: the kind's default bits, then the script's expression
    uint32_t exStyle = 0;
};

struct DialogTemplate {
    int id = 0;
    bool extended = false;  // DIALOGEX
    uint32_t style = 0;
    uint32_t exStyle = 0;
    int x = 0;              // position and size in dialog units
    int y = 0;
    int cx = 0;
    int cy = 0;
    WString caption;
    bool hasFont = false;   // FONT statement present (DS_SETFONT is then part of style)
    DialogFont font;
    std::vector<DialogControl> controls;  // in template order (the tab and z order)

    const DialogControl* FindControl(int controlId) const;  // first control with that id
};

enum class ResourceKind { Bitmap, Icon };

struct ResourceFile {
    ResourceKind kind = ResourceKind::Bitmap;
    int id = 0;
    std::string fileName;  // as written in the script, relative to the script's folder
};

struct ResourceScript {
    std::vector<DialogTemplate> dialogs;
    std::vector<ResourceFile> files;
    std::map<std::string, int64_t, std::less<>> symbols;  // every #define that had a value

    const DialogTemplate* FindDialog(int id) const;
    const ResourceFile* FindFile(ResourceKind kind, int id) const;
};

struct ResourceScriptResult {
    bool ok = false;
    ResourceScript script;  // complete when ok; what was read before the error otherwise
    std::string error;      // "file:line: message" when not ok
    int errorLine = 0;
};

// Returns the text of an included file by the name written in the script, or nothing
// when it cannot be read (which is an error of the parse).
using ResourceIncludeReader = std::function<std::optional<std::string>(std::string_view name)>;

// Parses UTF-8 script text (a leading byte-order mark is skipped). `name` only labels
// error messages. Includes are read through `readInclude` (may be empty: then every
// #include is an error, except the system headers windows.h, winres.h, afxres.h and
// commctrl.h, which are skipped since their names are built in). Never throws.
ResourceScriptResult ParseResourceScript(std::string_view text, std::string_view name,
                                         const ResourceIncludeReader& readInclude);

// Reads the script from a file; includes are read relative to the file's folder.
ResourceScriptResult ParseResourceScriptFile(const std::string& path);

}  // namespace halvex
