// The resource script and its parser: every dialog template holds exactly its controls,
// the embedded bitmaps have their sizes and looks, and malformed scripts are errors.
#include <gtest/gtest.h>

#include <cstring>
#include <thread>

#include "platform/gui/bmp_file.h"
#include "platform/gui/dialog_units.h"
#include "platform/gui/resource_script.h"
#include "res/resources.h"
#include "tests/support/test_support.h"

namespace halvex {
namespace {

constexpr COLORREF Rgb(int r, int g, int b) {
    return static_cast<COLORREF>(r) | (static_cast<COLORREF>(g) << 8) | (static_cast<COLORREF>(b) << 16);
}

const char16_t kSongTi[] = u"\u5B8B\u4F53";  // "宋体"

ResourceScriptResult Parse(std::string_view text) {
    return ParseResourceScript(text, "test.rc", {});
}

// ---------------------------------------------------------------------------------------
// The templates of halvexupdate.rc.

struct ExpectedControl {
    int id;
    ControlKind kind;
    const char16_t* className;
    const char16_t* text;
    int x, y, cx, cy;  // x < 0: the template's position is not fixed (the window lays it out)
    uint32_t style;
};

struct ExpectedDialog {
    int id;
    uint32_t style;
    int cx, cy;
    int pointSize;
    int weight;
    std::vector<ExpectedControl> controls;
};

const std::vector<ExpectedDialog>& ExpectedDialogs() {
    using K = ControlKind;
    static const std::vector<ExpectedDialog> dialogs = {
        // Main window: pop-up, visible, thin border, system menu, centred, own font.
        {102, 0x80000000 | 0x10000000 | 0x00800000 | 0x00080000 | 0x800 | 0x40, 271, 40, 9, 700,
         {
             {1003, K::PushButton, u"Button", u"\u66F4\u65B0\u5168\u90E8\u5DF2\u9009\u63D2\u4EF6", -1, 0, 0, 0, 0x50010000},
             {2, K::PushButton, u"Button", u"\u53D6\u6D88", -1, 0, 0, 0, 0x50010000},
             {1004, K::Control, u"Static", u"", -1, 0, 0, 0, 0x5000000E},
             {1005, K::Control, u"Button", u"\u5168\u9009/\u5168\u4E0D\u9009", -1, 0, 0, 0, 0x50010003},
             {1006, K::PushButton, u"Button", u"", -1, 0, 0, 0, 0x50010000},
             {1007, K::PushButton, u"Button", u"", -1, 0, 0, 0, 0x50010000},
             {1009, K::LText, u"Static", u"sc", -1, 0, 0, 0, 0x50020000},
             {1010, K::LText, u"Static", u"\u81EA\u52A8\u5B89\u88C5\u548C\u66F4\u65B0\u7A0B\u5E8F", -1, 0, 0, 0,
              0x50020000},
         }},
        // Section header strip: child with a font, hidden until shown.
        {143, 0x40000040, 186, 17, 9, 700,
         {
             {1013, K::LText, u"Static", u"\u5FC5\u987B\u5B89\u88C5", 8, 3, 106, 9, 0x50020000},
         }},
        // Plug-in row.
        {144, 0x40000040, 202, 18, 9, 700,
         {
             {1014, K::Control, u"Button", u"123", 3, 6, 27, 10, 0x50010003},
             {1016, K::PushButton, u"Button", u"\u5B89\u88C5", 150, 4, 50, 14, 0x50010000},
             {1027, K::LText, u"Static", u"Static", 109, 5, 25, 8, 0x50020100},
             {1030, K::Control, u"SysLink", u"<a>SysLink1</a>", 38, 3, 60, 14, 0x50010000},
         }},
        // Message dialog: pop-up with a font, nothing else.
        {148, 0x80000040, 212, 85, 9, 400,
         {
             {1, K::DefPushButton, u"Button", u"\u786E\u5B9A", 40, 65, 50, 14, 0x50010001},
             {2, K::PushButton, u"Button", u"\u53D6\u6D88", 114, 65, 50, 14, 0x50010000},
             {3, K::DefPushButton, u"Button", u"\u786E\u5B9A", 80, 65, 50, 14, 0x50010001},
             {1017, K::LText, u"Static", u"\u6D88\u606F\u5934", 7, 6, 165, 8, 0x50020000},
             {1018, K::LText, u"Static", u"\u6D88\u606F\u4F53", 17, 25, 183, 32, 0x50020000},
         }},
        // Install path dialog.
        {149, 0x80000040, 272, 95, 9, 400,
         {
             {1, K::DefPushButton, u"Button", u"\u786E\u5B9A", 71, 75, 50, 14, 0x50010001},
             {2, K::PushButton, u"Button", u"\u53D6\u6D88", 144, 75, 50, 14, 0x50010000},
             {1004, K::LText, u"Static", u"\u9009\u62E9\u7A0B\u5E8F\u5B89\u88C5\u8DEF\u5F84", 6, 3, 65, 8,
              0x50020000},
             {1022, K::GroupBox, u"Button", u"\u8BF7\u9009\u62E9\u5B89\u88C5\u8DEF\u5F84\uFF1A", 11, 29, 253, 34,
              0x50000007},
             {1019, K::PushButton, u"Button", u"\u6D4F\u89C8", 220, 42, 36, 14, 0x50010000},
             {1020, K::LText, u"Static", u"\u9759\u6001", 23, 45, 195, 8, 0x50020000},
             {1021, K::PushButton, u"Button", u"", 256, 0, 16, 16, 0x50010000},
         }},
        // Install progress dialog.
        {150, 0x80000040, 217, 83, 8, 400,
         {
             {2, K::PushButton, u"Button", u"\u53D6\u6D88", 73, 62, 50, 14, 0x50010000},
             {1026, K::LText, u"Static", u"\u6B63\u5728\u5B89\u88C5\uFF1AR4\u7CBE\u7075", 15, 16, 188, 8, 0x50020000},
             {1027, K::LText, u"Static", u"\u6B63\u5728\u4E0B\u8F7D\u6587\u4EF6\u3002\u3002\u3002", 15, 49, 73, 8,
              0x50020000},
             {1024, K::PushButton, u"Button", u"", 16, 28, 175, 7, 0x50010000},
         }},
    };
    return dialogs;
}

TEST(ResourceScriptTemplates, EmbeddedScriptParses) {
    const ResourceScriptResult& parsed = EmbeddedResourceScript();
    ASSERT_TRUE(parsed.ok) << parsed.error;
    EXPECT_EQ(parsed.script.dialogs.size(), ExpectedDialogs().size());
    // resource.h was followed: its names are known with their numbers.
    EXPECT_EQ(parsed.script.symbols.at("IDD_ACTIVEX_DIALOG"), 144);
    EXPECT_EQ(parsed.script.symbols.at("IDC_ROW_LINK"), 1030);
    // Every file the script names is embedded.
    EXPECT_EQ(parsed.script.files.size(), 14u);
    for (const ResourceFile& file : parsed.script.files) {
        EXPECT_FALSE(FindResourceData(file.kind, file.id).empty()) << file.fileName;
    }
}

TEST(ResourceScriptTemplates, EachTemplateHoldsExactlyItsControls) {
    for (const ExpectedDialog& want : ExpectedDialogs()) {
        SCOPED_TRACE("template " + std::to_string(want.id));
        const DialogTemplate* dialog = FindEmbeddedDialogTemplate(want.id);
        ASSERT_NE(dialog, nullptr);
        EXPECT_EQ(dialog->id, want.id);
        EXPECT_EQ(dialog->style, want.style);
        EXPECT_EQ(dialog->exStyle, 0u);
        EXPECT_EQ(dialog->x, 0);
        EXPECT_EQ(dialog->y, 0);
        EXPECT_EQ(dialog->cx, want.cx);
        EXPECT_EQ(dialog->cy, want.cy);
        EXPECT_TRUE(dialog->caption.empty());
        ASSERT_TRUE(dialog->hasFont);
        EXPECT_EQ(dialog->font.pointSize, want.pointSize);
        EXPECT_EQ(dialog->font.faceName, kSongTi);
        EXPECT_EQ(dialog->font.weight, want.weight);
        EXPECT_FALSE(dialog->font.italic);
        EXPECT_EQ(dialog->font.charset, 134);  // GB2312_CHARSET

        ASSERT_EQ(dialog->controls.size(), want.controls.size());
        for (std::size_t i = 0; i < want.controls.size(); ++i) {
            const ExpectedControl& w = want.controls[i];
            const DialogControl& c = dialog->controls[i];
            SCOPED_TRACE("control " + std::to_string(w.id));
            EXPECT_EQ(c.id, w.id);
            EXPECT_EQ(c.kind, w.kind);
            EXPECT_EQ(c.className, w.className);
            EXPECT_EQ(c.text, w.text);
            if (w.x >= 0) {
                EXPECT_EQ(c.x, w.x);
                EXPECT_EQ(c.y, w.y);
                EXPECT_EQ(c.cx, w.cx);
                EXPECT_EQ(c.cy, w.cy);
            }
            EXPECT_EQ(c.style, w.style) << std::hex << c.style;
            EXPECT_EQ(c.exStyle, 0u);
        }
    }
}

TEST(ResourceScriptTemplates, MainWindowControlsLieInsideTheTemplate) {
    const DialogTemplate* dialog = FindEmbeddedDialogTemplate(102);
    ASSERT_NE(dialog, nullptr);
    for (const DialogControl& c : dialog->controls) {
        SCOPED_TRACE(c.id);
        EXPECT_GE(c.x, 0);
        EXPECT_GE(c.y, 0);
        EXPECT_LE(c.x + c.cx, dialog->cx);
        EXPECT_LE(c.y + c.cy, dialog->cy);
    }
    EXPECT_EQ(dialog->FindControl(1009)->cx, 0);  // the scroll bar is never visible
    EXPECT_EQ(FindEmbeddedDialogTemplate(101), nullptr);
}

TEST(ResourceScriptTemplates, ParsedOnceForAllThreads) {
    const DialogTemplate* seen[2] = {nullptr, nullptr};
    std::thread a([&] { seen[0] = FindEmbeddedDialogTemplate(148); });
    std::thread b([&] { seen[1] = FindEmbeddedDialogTemplate(148); });
    a.join();
    b.join();
    ASSERT_NE(seen[0], nullptr);
    EXPECT_EQ(seen[0], seen[1]);
}

// ---------------------------------------------------------------------------------------
// Bitmaps and the icon.

struct ExpectedBitmap {
    int id;
    int width, height;
    int bitCount;
    const char* file;
};

const ExpectedBitmap kBitmaps[] = {
    {131, 15, 15, 24, "scroll_up.bmp"},     {132, 15, 15, 24, "scroll_down.bmp"},
    {133, 13, 5, 24, "scroll_thumb_bottom.bmp"}, {134, 13, 8, 24, "scroll_thumb_grip.bmp"},
    {137, 13, 20, 24, "scroll_thumb.bmp"},  {138, 13, 5, 24, "scroll_thumb_top.bmp"},
    {139, 16, 16, 8, "close.bmp"},          {140, 16, 16, 8, "minimize.bmp"},
    {145, 2, 26, 24, "button_left.bmp"},    {146, 1, 26, 24, "button_middle.bmp"},
    {147, 2, 26, 24, "button_right.bmp"},   {1002, 10, 10, 8, "tick.bmp"},
    {1003, 10, 10, 8, "tick_disabled.bmp"},
};

uint32_t Le32(std::span<const uint8_t> d, std::size_t at) {
    return d[at] | (d[at + 1] << 8) | (d[at + 2] << 16) | (static_cast<uint32_t>(d[at + 3]) << 24);
}
uint16_t Le16(std::span<const uint8_t> d, std::size_t at) { return static_cast<uint16_t>(d[at] | (d[at + 1] << 8)); }

std::shared_ptr<Surface> Bitmap(int id) { return DecodeBmp(FindResourceData(ResourceKind::Bitmap, id)); }

bool HasColour(const Surface& s, COLORREF c) {
    for (int y = 0; y < s.Height(); ++y)
        for (int x = 0; x < s.Width(); ++x)
            if (s.GetPixel(x, y) == c) return true;
    return false;
}

TEST(ResourceBitmaps, EachHasItsSizeAndFormat) {
    for (const ExpectedBitmap& want : kBitmaps) {
        SCOPED_TRACE(want.file);
        std::span<const uint8_t> data = FindResourceData(ResourceKind::Bitmap, want.id);
        ASSERT_GE(data.size(), 54u);
        EXPECT_EQ(data.data(), FindEmbeddedFile(want.file).data());
        EXPECT_EQ(data[0], 'B');
        EXPECT_EQ(data[1], 'M');
        EXPECT_EQ(Le32(data, 2), data.size());
        EXPECT_EQ(static_cast<int>(Le32(data, 18)), want.width);
        EXPECT_EQ(static_cast<int>(Le32(data, 22)), want.height);  // positive: bottom-up
        EXPECT_EQ(Le16(data, 28), want.bitCount);
        EXPECT_EQ(Le32(data, 30), 0u);  // BI_RGB, uncompressed
        std::shared_ptr<Surface> s = DecodeBmp(data);
        ASSERT_TRUE(s);
        EXPECT_EQ(s->Width(), want.width);
        EXPECT_EQ(s->Height(), want.height);
    }
    EXPECT_TRUE(FindResourceData(ResourceKind::Bitmap, 128).empty());
    EXPECT_TRUE(FindResourceData(ResourceKind::Icon, 139).empty());
}

TEST(ResourceBitmaps, ButtonSkinPixels) {
    auto left = Bitmap(145), middle = Bitmap(146), right = Bitmap(147);
    ASSERT_TRUE(left && middle && right);
    const COLORREF corner = Rgb(205, 205, 205), upper = Rgb(186, 186, 186), lower = Rgb(182, 182, 182);
    const COLORREF white = Rgb(255, 255, 255);
    for (int y = 0; y < 26; ++y) {
        SCOPED_TRACE(y);
        COLORREF outline = (y == 0 || y == 25) ? corner : (y < 13 ? upper : lower);
        COLORREF edge = (y == 0 || y == 25) ? lower : white;
        EXPECT_EQ(left->GetPixel(0, y), outline);
        EXPECT_EQ(left->GetPixel(1, y), edge);
        EXPECT_EQ(right->GetPixel(1, y), outline);
        EXPECT_EQ(right->GetPixel(0, y), (y > 0 && y < 13) ? Rgb(251, 251, 251) : edge);
    }
    // Middle: grey ends, a gradient getting darker down to about 226, last inner pixel white.
    EXPECT_EQ(middle->GetPixel(0, 0), lower);
    EXPECT_EQ(middle->GetPixel(0, 25), lower);
    EXPECT_EQ(middle->GetPixel(0, 1), white);
    EXPECT_EQ(middle->GetPixel(0, 24), white);
    int previous = 256;
    for (int y = 1; y < 24; ++y) {
        COLORREF c = middle->GetPixel(0, y);
        int v = static_cast<int>(c & 0xFF);
        EXPECT_EQ(c, Rgb(v, v, v));
        EXPECT_LE(v, previous);
        previous = v;
    }
    EXPECT_NEAR(previous, 226, 2);
}

TEST(ResourceBitmaps, GlyphsAreOpaqueAndTicksKeyed) {
    const COLORREF white = Rgb(255, 255, 255), blue = Rgb(51, 153, 255);
    auto close = Bitmap(139), minimize = Bitmap(140), tick = Bitmap(1002), grey = Bitmap(1003);
    ASSERT_TRUE(close && minimize && tick && grey);

    // Close: a 7 x 7 diagonal cross on (234,234,234); no white, so nothing is keyed out.
    EXPECT_EQ(close->GetPixel(0, 0), Rgb(234, 234, 234));
    EXPECT_FALSE(HasColour(*close, white));
    int minX = 16, maxX = -1, minY = 16, maxY = -1;
    for (int y = 0; y < 16; ++y)
        for (int x = 0; x < 16; ++x)
            if (close->GetPixel(x, y) == blue) {
                minX = std::min(minX, x), maxX = std::max(maxX, x);
                minY = std::min(minY, y), maxY = std::max(maxY, y);
            }
    EXPECT_EQ(maxX - minX + 1, 7);
    EXPECT_EQ(maxY - minY + 1, 7);
    EXPECT_EQ(close->GetPixel(minX, minY), blue);
    EXPECT_EQ(close->GetPixel(maxX, minY), blue);
    EXPECT_EQ(close->GetPixel(minX, maxY), blue);
    EXPECT_EQ(close->GetPixel(maxX, maxY), blue);

    // Minimise: a 9 x 2 bar on rows 7 and 8 on (237,237,237).
    EXPECT_FALSE(HasColour(*minimize, white));
    for (int y = 0; y < 16; ++y) {
        int count = 0;
        for (int x = 0; x < 16; ++x) {
            COLORREF c = minimize->GetPixel(x, y);
            if (c == blue) {
                ++count;
            } else {
                EXPECT_EQ(c, Rgb(237, 237, 237));
            }
        }
        EXPECT_EQ(count, (y == 7 || y == 8) ? 9 : 0) << "row " << y;
    }

    // Ticks: the enabled one on white (the key colour), the disabled one opaque, same shape.
    EXPECT_EQ(tick->GetPixel(0, 0), white);
    EXPECT_TRUE(HasColour(*tick, Rgb(0, 124, 210)));
    EXPECT_EQ(grey->GetPixel(0, 0), Rgb(226, 226, 226));
    EXPECT_FALSE(HasColour(*grey, white));
    for (int y = 0; y < 10; ++y)
        for (int x = 0; x < 10; ++x) {
            bool inked = tick->GetPixel(x, y) == Rgb(0, 124, 210);
            EXPECT_EQ(inked, grey->GetPixel(x, y) == Rgb(210, 210, 210)) << x << "," << y;
            if (!inked) {
                EXPECT_EQ(tick->GetPixel(x, y), white) << x << "," << y;
            }
        }
}

TEST(ResourceBitmaps, ScrollBarPieces) {
    auto up = Bitmap(131), down = Bitmap(132), body = Bitmap(137), top = Bitmap(138), bottom = Bitmap(133),
         grip = Bitmap(134);
    ASSERT_TRUE(up && down && body && top && bottom && grip);
    const COLORREF border = Rgb(204, 204, 204);
    for (int i = 0; i < 15; ++i) {
        EXPECT_EQ(up->GetPixel(i, 0), border);
        EXPECT_EQ(up->GetPixel(0, i), border);
        EXPECT_EQ(up->GetPixel(14, i), border);
        EXPECT_EQ(down->GetPixel(i, 14), border);
    }
    EXPECT_EQ(up->GetPixel(1, 1), Rgb(255, 255, 255));    // gradient from white ...
    EXPECT_EQ(up->GetPixel(13, 1), Rgb(239, 239, 239));   // ... to (239) at the right
    // The triangles: one dark pixel at the tip, a wider row at the base.
    auto dark = [](const Surface& s, int x, int y) { return (s.GetPixel(x, y) & 0xFF) < 128; };
    EXPECT_TRUE(dark(*up, 7, 5));
    EXPECT_FALSE(dark(*up, 6, 5));
    EXPECT_TRUE(dark(*up, 4, 8));
    EXPECT_TRUE(dark(*down, 7, 9));
    EXPECT_TRUE(dark(*down, 4, 6));
    EXPECT_FALSE(dark(*down, 6, 9));

    for (const auto* piece : {body.get(), top.get(), bottom.get(), grip.get()}) {
        for (int y = 0; y < piece->Height(); ++y) {
            bool capRow = (piece == top.get() && y == 0) || (piece == bottom.get() && y == 4);
            EXPECT_EQ(piece->GetPixel(0, y), Rgb(204, 204, 204));
            EXPECT_EQ(piece->GetPixel(12, y), capRow ? Rgb(204, 204, 204) : Rgb(206, 206, 206));
            if (piece != grip.get()) {
                EXPECT_EQ(piece->GetPixel(6, y), capRow ? Rgb(204, 204, 204) : Rgb(238, 238, 238));
            }
        }
    }
    // Grip: three grooves of (186), centred.
    int grooves = 0;
    for (int y = 0; y < 8; ++y)
        if (grip->GetPixel(6, y) == Rgb(186, 186, 186)) {
            ++grooves;
            EXPECT_EQ(grip->GetPixel(2, y), Rgb(238, 238, 238));
            EXPECT_EQ(grip->GetPixel(10, y), Rgb(238, 238, 238));
        }
    EXPECT_EQ(grooves, 3);
}

TEST(ResourceBitmaps, IconHasSmallAndLargeImages) {
    std::span<const uint8_t> ico = FindResourceData(ResourceKind::Icon, 128);
    ASSERT_GE(ico.size(), 6u + 2 * 16);
    EXPECT_EQ(Le16(ico, 0), 0);
    EXPECT_EQ(Le16(ico, 2), 1);  // an icon, not a cursor
    ASSERT_EQ(Le16(ico, 4), 2);
    for (int i = 0; i < 2; ++i) {
        std::size_t entry = 6 + 16 * i;
        int size = i == 0 ? 16 : 32;
        EXPECT_EQ(ico[entry], size);
        EXPECT_EQ(ico[entry + 1], size);
        uint32_t bytes = Le32(ico, entry + 8), offset = Le32(ico, entry + 12);
        ASSERT_LE(offset + bytes, ico.size());
        EXPECT_EQ(static_cast<int>(Le32(ico, offset + 4)), size);       // BITMAPINFOHEADER width
        EXPECT_EQ(static_cast<int>(Le32(ico, offset + 8)), 2 * size);   // colour + mask
    }
}

// ---------------------------------------------------------------------------------------
// The parser on small scripts.

TEST(ResourceScriptParser, DefinesIncludesAndStyleExpressions) {
    const char* header =
        "#define IDD_X 200\n"
        "#define IDC_BASE 1000\n"
        "#define IDC_NEXT (IDC_BASE + 2) /* an expression */\n"
        "#define MY_STYLE WS_CHILD | \\\n    WS_VISIBLE\n";
    const char* rc =
        "\xEF\xBB\xBF#include \"res.h\"\n"
        "#include <windows.h>\n"
        "#ifdef APSTUDIO_INVOKED\n"
        "1 TEXTINCLUDE BEGIN \"res.h\\0\" END\n"
        "#endif\n"
        "#if IDC_BASE > 999 && !defined(NOT_THERE)\n"
        "#define TAKEN 1\n"
        "#else\n"
        "#define TAKEN 0\n"
        "#endif\n"
        "STRINGTABLE BEGIN 1 \"x\" END\n"
        "IDD_X DIALOGEX 1, 2, 30, 40\n"
        "STYLE DS_SETFONT | WS_POPUP | WS_CAPTION\n"
        "EXSTYLE WS_EX_TOOLWINDOW\n"
        "CAPTION \"Say \"\"hi\"\"\"\n"
        "FONT 8, \"MS Shell Dlg\", 400, 1, 0x1\n"
        "begin\n"
        "  PUSHBUTTON \"a\", IDC_NEXT, 1, 2, 3, 4, NOT WS_TABSTOP | BS_FLAT\n"
        "  EDITTEXT IDC_BASE, 5, 6, 7, 8, ES_AUTOHSCROLL, WS_EX_CLIENTEDGE\n"
        "  ICON IDD_X, IDC_STATIC, 9, 10\n"
        "  CONTROL \"\", -1, STATIC, MY_STYLE | SS_ETCHEDHORZ, 0, 30, 20, 1\n"
        "  AUTOCHECKBOX \"c\", TAKEN, 0, 0, 10, 10\n"
        "end\n"
        "1 VERSIONINFO FILEVERSION 1,0,0,1\n"
        "BEGIN BLOCK \"StringFileInfo\" BEGIN VALUE \"x\", \"y\" END END\n"
        "5 BITMAP DISCARDABLE \"sub\\\\pic.bmp\"\n";
    ResourceIncludeReader reader = [&](std::string_view name) -> std::optional<std::string> {
        if (name == "res.h") return header;
        return std::nullopt;
    };
    ResourceScriptResult r = ParseResourceScript(rc, "t.rc", reader);
    ASSERT_TRUE(r.ok) << r.error;
    ASSERT_EQ(r.script.dialogs.size(), 1u);
    const DialogTemplate& d = r.script.dialogs[0];
    EXPECT_EQ(d.id, 200);
    EXPECT_EQ(d.x, 1);
    EXPECT_EQ(d.cy, 40);
    EXPECT_EQ(d.style, 0x80C00040u);
    EXPECT_EQ(d.exStyle, 0x80u);
    EXPECT_EQ(d.caption, u"Say \"hi\"");
    EXPECT_EQ(d.font.faceName, u"MS Shell Dlg");
    EXPECT_TRUE(d.font.italic);
    EXPECT_EQ(d.font.charset, 1);
    ASSERT_EQ(d.controls.size(), 5u);
    EXPECT_EQ(d.controls[0].id, 1002);
    EXPECT_EQ(d.controls[0].style, 0x50008000u);  // tab stop removed, flat added
    EXPECT_EQ(d.controls[1].kind, ControlKind::EditText);
    EXPECT_EQ(d.controls[1].className, u"Edit");
    EXPECT_EQ(d.controls[1].style, 0x50810080u);  // border and tab stop by default
    EXPECT_EQ(d.controls[1].exStyle, 0x200u);
    EXPECT_EQ(d.controls[2].kind, ControlKind::Icon);
    EXPECT_EQ(d.controls[2].text, u"200");
    EXPECT_EQ(d.controls[2].id, -1);
    EXPECT_EQ(d.controls[2].style, 0x50000003u);
    EXPECT_EQ(d.controls[2].cx, 0);
    EXPECT_EQ(d.controls[3].className, u"Static");
    EXPECT_EQ(d.controls[3].style, 0x50000010u);
    EXPECT_EQ(d.controls[4].id, 1);  // the #if branch was taken
    ASSERT_EQ(r.script.files.size(), 1u);
    EXPECT_EQ(r.script.files[0].id, 5);
    EXPECT_EQ(r.script.files[0].fileName, "sub\\pic.bmp");
    EXPECT_EQ(r.script.symbols.at("IDC_NEXT"), 1002);
}

TEST(ResourceScriptParser, PlainDialogDefaults) {
    // DIALOG without STYLE: pop-up, border, system menu; CAPTION adds the caption bar.
    ResourceScriptResult r = Parse("7 DIALOG 0, 0, 10, 10\nCAPTION \"t\"\n{ LTEXT \"x\", 1, 0, 0, 5, 5 }\n");
    ASSERT_TRUE(r.ok) << r.error;
    EXPECT_EQ(r.script.dialogs[0].style, 0x80C80000u);
    EXPECT_FALSE(r.script.dialogs[0].hasFont);
    EXPECT_EQ(r.script.dialogs[0].controls[0].style, 0x50020000u);
}

TEST(ResourceScriptParser, FromFileFollowsIncludesBesideIt) {
    test::TempDir dir;
    test::WriteFile(dir.path() / "ids.h", "#define IDD_A 9\n#define IDC_B 44\n");
    test::WriteFile(dir.path() / "a.rc",
                    "#include \"ids.h\"\nIDD_A DIALOGEX 0,0,5,5 BEGIN LTEXT \"\xE4\xBD\xA0\", IDC_B, 1,1,1,1 END\n");
    ResourceScriptResult r = ParseResourceScriptFile((dir.path() / "a.rc").string());
    ASSERT_TRUE(r.ok) << r.error;
    ASSERT_NE(r.script.FindDialog(9), nullptr);
    EXPECT_EQ(r.script.FindDialog(9)->FindControl(44)->text, u"\u4F60");

    ResourceScriptResult missing = ParseResourceScriptFile((dir.path() / "none.rc").string());
    EXPECT_FALSE(missing.ok);
    EXPECT_NE(missing.error.find("none.rc"), std::string::npos);
}

TEST(ResourceScriptParser, MalformedScriptsAreErrors) {
    struct Case {
        const char* text;
        int line;
        const char* words;  // a part of the message
    };
    const Case cases[] = {
        {"1 DIALOGEX 0,0,1,1\nBEGIN\n LTEXT \"open, 1, 0,0,1,1\nEND\n", 3, "closing quote"},
        {"1 DIALOGEX 0,0,1,1\nBEGIN\n LTEXT \"x\", 1, 0,0,1,1\n", 2, "END"},
        {"1 DIALOGEX 0,0,1,1\nBEGIN\n LTEXT \"x\" 1, 0,0,1,1\nEND\n", 3, "','"},
        {"1 DIALOGEX 0,0,1,1\nBEGIN\n LTEXT \"x\", IDC_NOWHERE, 0,0,1,1\nEND\n", 3, "IDC_NOWHERE"},
        {"1 DIALOGEX 0,0,1,1\nBEGIN\n SLIDER \"x\", 1, 0,0,1,1\nEND\n", 3, "SLIDER"},
        {"1 DIALOGEX 0,0,1,1\nSTYLE WS_CHILD |\nBEGIN\nEND\n", 3, "BEGIN"},
        {"1 DIALOGEX 0,0,1\n", 1, "end of the script"},
        {"1 DIALOGEX 0,0,1,1 / 0\nBEGIN END\n", 1, "division"},
        {"#include \"absent.h\"\n", 1, "absent.h"},
        {"#if 1\n1 BITMAP \"a.bmp\"\n", 1, "#endif"},
        {"#endif\n", 1, "#endif"},
        {"1 DIALOGEX 0,0,1,1 BEGIN LTEXT \"x\", 12ab, 0,0,1,1 END\n", 1, "12ab"},
        {"NAMED DIALOGEX 0,0,1,1 BEGIN END\n", 1, "NAMED"},
        {"1 BITMAP\n", 1, "no data"},
        {"1 DIALOGEX 0,0,1,1\nBEGIN\n  LTEXT \"x\", 1, 0, 0, 1, 1 @\nEND\n", 3, "@"},
        {"\"stray\"\n", 1, "resource name"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        ResourceScriptResult r = Parse(c.text);
        EXPECT_FALSE(r.ok);
        EXPECT_EQ(r.errorLine, c.line) << r.error;
        EXPECT_NE(r.error.find(c.words), std::string::npos) << r.error;
        EXPECT_EQ(r.error.rfind("test.rc:", 0), 0u) << r.error;
    }
}

TEST(ResourceScriptParser, EveryCutOfTheRealScriptEndsCleanly) {
    std::span<const uint8_t> rc = FindEmbeddedFile("halvexupdate.rc");
    ASSERT_FALSE(rc.empty());
    std::string text(reinterpret_cast<const char*>(rc.data()), rc.size());
    ResourceIncludeReader reader = [](std::string_view name) -> std::optional<std::string> {
        std::span<const uint8_t> h = FindEmbeddedFile(name);
        if (h.empty()) return std::nullopt;
        return std::string(reinterpret_cast<const char*>(h.data()), h.size());
    };
    int failures = 0;
    for (std::size_t cut = 0; cut < text.size(); cut += 7) {
        ResourceScriptResult r = ParseResourceScript(std::string_view(text).substr(0, cut), "cut.rc", reader);
        if (!r.ok) {
            ++failures;
            EXPECT_FALSE(r.error.empty());
        }
    }
    EXPECT_GT(failures, 0);
    EXPECT_TRUE(ParseResourceScript(text, "whole.rc", reader).ok);

    // Single characters that change the meaning of everything after them.
    for (std::size_t at = 0; at < text.size(); at += 29) {
        for (char c : {'"', '(', '#', '\\', '{', '\0', '\n', '|'}) {
            std::string changed = text;
            changed[at] = c;
            ResourceScriptResult r = ParseResourceScript(changed, "changed.rc", reader);
            if (!r.ok) {
                EXPECT_FALSE(r.error.empty());
            }
        }
    }
}

TEST(ResourceScriptParser, DeepNestingAndSelfReferenceAreErrors) {
    std::string deep = "1 DIALOGEX " + std::string(100000, '(') + "0,0,1,1 BEGIN END\n";
    ResourceScriptResult r = Parse(deep);
    EXPECT_FALSE(r.ok);
    EXPECT_NE(r.error.find("nested too deeply"), std::string::npos) << r.error;

    ResourceScriptResult self = Parse("#define A (A + 1)\n1 DIALOGEX A,0,1,1 BEGIN END\n");
    EXPECT_FALSE(self.ok);
    EXPECT_NE(self.error.find("'A'"), std::string::npos) << self.error;

    ResourceIncludeReader loop = [](std::string_view) -> std::optional<std::string> {
        return std::string("#include \"again.h\"\n");
    };
    ResourceScriptResult included = ParseResourceScript("#include \"again.h\"\n", "loop.rc", loop);
    EXPECT_FALSE(included.ok);
    EXPECT_NE(included.error.find("nested too deeply"), std::string::npos) << included.error;
}

// ---------------------------------------------------------------------------------------
// Dialog units to pixels.

TEST(DialogUnits, MapLikeMapDialogRect) {
    struct Case {
        int units, base, x, y;
    };
    // x = units * base / 4, y = units * base / 8, each rounded half away from zero.
    const Case cases[] = {
        {0, 6, 0, 0}, {4, 6, 6, 3}, {271, 6, 407, 203}, {3, 6, 5, 2}, {1, 7, 2, 1},
        {-3, 6, -5, -2}, {50, 7, 88, 44}, {14, 13, 46, 23},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.units);
        EXPECT_EQ(DialogUnitsToPixelsX(c.units, c.base), c.x);
        EXPECT_EQ(DialogUnitsToPixelsY(c.units, c.base), c.y);
    }
    // The install path dialog's OK button with a 6 x 12 font.
    PixelBox box = DialogBoxToPixels(71, 75, 50, 14, 6, 12);
    EXPECT_EQ(box.x, 107);
    EXPECT_EQ(box.y, 113);
    EXPECT_EQ(box.cx, 75);
    EXPECT_EQ(box.cy, 21);
}

}  // namespace
}  // namespace halvex
