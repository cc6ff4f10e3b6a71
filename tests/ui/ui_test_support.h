// Shared pieces of the user-interface tests: the headless window backend with the
// program's resources, a host dialog for single controls, pixel helpers and the folder
// the screenshots go to.
#pragma once

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "config/language.h"
#include "config/registry_records.h"
#include "config/show_error.h"
#include "platform/gui/backend.h"
#include "platform/gui/controls.h"
#include "platform/gui/dialog.h"
#include "platform/gui/window_tree.h"
#include "res/resources.h"
#include "tests/support/test_support.h"

namespace halvex::test {

// The headless backend with the embedded templates and bitmaps, every setting in a
// temporary folder.
class UiTest : public ::testing::Test {
protected:
    UiTest() : gui_("HALVEX_GUI", "headless") {
        SetDialogTemplates(&EmbeddedResourceScript().script);
        SetBitmapResourceLookup([this](int id) -> std::span<const std::uint8_t> {
            for (int missing : missingBitmaps_)
                if (missing == id) return {};
            return FindResourceData(ResourceKind::Bitmap, id);
        });
    }
    // What a test leaves in the process (idle actions it did not reach, the language
    // table, the registry object, the error handler) goes with it, so the next test of
    // the same process starts clean.
    ~UiTest() override {
        headless::DiscardIdle();
        SetBitmapResourceLookup(nullptr);
        SetShowErrorHandler(nullptr);
        CRegistry::Destroy();
        CLanguage::Destroy();
    }

    // Bitmaps that fail to load from now on.
    void MakeBitmapMissing(int id) { missingBitmaps_.push_back(id); }

    // Where the screenshots of the dialogs go: tests/ui/screenshots in the build folder.
    static std::filesystem::path Screenshot(const std::string& name) {
        std::filesystem::path dir = std::filesystem::path(HALVEX_UI_SCREENSHOTS);
        std::filesystem::create_directories(dir);
        return dir / (name + ".png");
    }

    IsolatedSettings settings_;
    ScopedEnv gui_;
    std::vector<int> missingBitmaps_;
};

// The template of a HostDialog, made before the dialog that points to it.
struct HostTemplate {
    DialogTemplate template_;
};

// A pop-up dialog made from a template in code, 9-point "宋体", whose controls are bound
// to the objects given.
class HostDialog : private HostTemplate, public CDialog {
public:
    HostDialog() : CDialog(&template_, nullptr) {
        template_.style = WS_POPUP | DS_SETFONT;
        template_.cx = 200;
        template_.cy = 120;
        template_.hasFont = true;
        template_.font.pointSize = 9;
        template_.font.faceName = kDefaultFaceName;
    }
    // A control of the template, bound to `object` when given; a nonzero `pixels` size
    // places it at (20, 20) with that size before it is bound.
    void Add(ControlKind kind, const char16_t* className, int id, const char16_t* text, DWORD style,
             CWnd* object = nullptr, CSize pixels = CSize()) {
        DialogControl c;
        c.kind = kind;
        c.className = className;
        c.id = id;
        c.text = text;
        c.x = 10;
        c.y = 10;
        c.cx = 50;
        c.cy = 14;
        c.style = style | WS_CHILD | WS_VISIBLE;
        template_.controls.push_back(c);
        if (object) bindings_.emplace_back(id, object);
        if (pixels.cx > 0) sizes_.emplace_back(id, pixels);
    }
    BOOL Open() {
        if (!CreateIndirect(&template_, nullptr)) return FALSE;
        SetWindowPos(nullptr, 0, 0, 300, 200, SWP_NOZORDER);
        ShowWindow(SW_SHOW);
        headless::RunUntilIdle();
        return TRUE;
    }

protected:
    BOOL OnInitDialog() override {
        for (auto& [id, size] : sizes_) GetDlgItem(id)->MoveWindow(20, 20, size.cx, size.cy);
        return CDialog::OnInitDialog();
    }
    void DoDataExchange(CDataExchange* dx) override {
        for (auto& [id, object] : bindings_) DDX_Control(dx, id, *object);
    }

private:
    std::vector<std::pair<int, CWnd*>> bindings_;
    std::vector<std::pair<int, CSize>> sizes_;
};

inline COLORREF PixelAt(HWND window, int x, int y) { return headless::WindowPixels(window).GetPixel(x, y); }

// The bounding box of the pixels inside `area` (and the surface) that are not
// `background`, empty when there are none: where text was drawn.
inline CRect InkBox(const Surface& pixels, const CRect& area, COLORREF background) {
    CRect inside;
    inside.IntersectRect(area, CRect(0, 0, pixels.Width(), pixels.Height()));
    CRect box(inside.right, inside.bottom, inside.left, inside.top);
    for (int y = inside.top; y < inside.bottom; ++y)
        for (int x = inside.left; x < inside.right; ++x)
            if (pixels.GetPixel(x, y) != background) {
                box.left = std::min(box.left, x);
                box.top = std::min(box.top, y);
                box.right = std::max(box.right, x + 1);
                box.bottom = std::max(box.bottom, y + 1);
            }
    return box.IsRectEmpty() ? CRect() : box;
}

// The topmost visible top-level window (a modal dialog or message box that is open).
inline HWND ActiveWindow() {
    wintree::WindowData* top = wintree::ActiveTop();
    return top ? top->hwnd : nullptr;
}

// The texts of the visible child windows of a window, in z-order.
inline std::vector<WString> ChildTexts(HWND window) {
    std::vector<WString> texts;
    if (wintree::WindowData* w = wintree::Find(window))
        for (wintree::WindowData* c : w->children)
            if (c->style & WS_VISIBLE) texts.push_back(c->text);
    return texts;
}

}  // namespace halvex::test
