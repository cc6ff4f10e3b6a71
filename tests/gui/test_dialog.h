// A template dialog with an owner-drawn push button and an owner-drawn check box, used
// by the window tests on the headless and the x11 backend.
#pragma once

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "platform/gui/backend.h"
#include "platform/gui/controls.h"
#include "platform/gui/dialog.h"
#include "platform/gui/resource_script.h"

namespace halvex::test {

inline constexpr int kGoButton = 1001;
inline constexpr int kTickBox = 1002;
inline constexpr int kOffButton = 1003;
inline constexpr int kNote = 1004;
inline constexpr int kDialogId = 100;
inline constexpr int kNoDefaultId = 101;

inline constexpr COLORREF kFace = RGB(237, 237, 237);
inline constexpr COLORREF kUp = RGB(0, 160, 0);
inline constexpr COLORREF kDown = RGB(200, 0, 0);
inline constexpr COLORREF kGrey = RGB(150, 150, 150);
inline constexpr COLORREF kTick = RGB(0, 124, 210);

inline const char kScript[] = R"rc(
#define IDC_GO 1001
#define IDC_TICK 1002
#define IDC_OFF 1003
#define IDC_NOTE 1004

100 DIALOGEX 0, 0, 200, 100
STYLE DS_SETFONT | WS_POPUP
CAPTION "Halvex Test"
FONT 9, "宋体", 400, 0, 0x86
BEGIN
    DEFPUSHBUTTON   "OK", IDOK, 10, 78, 50, 14
    PUSHBUTTON      "Cancel", IDCANCEL, 70, 78, 50, 14
    PUSHBUTTON      "Go", IDC_GO, 10, 10, 50, 14
    CONTROL         "Tick", IDC_TICK, "Button", BS_AUTOCHECKBOX | WS_TABSTOP, 10, 32, 60, 10
    PUSHBUTTON      "Off", IDC_OFF, 130, 10, 50, 14, WS_DISABLED
    LTEXT           "A note", IDC_NOTE, 10, 50, 100, 8
END

101 DIALOGEX 0, 0, 120, 60
STYLE DS_SETFONT | WS_POPUP
FONT 9, "宋体", 400, 0, 0x86
BEGIN
    AUTOCHECKBOX    "Box", 1005, 10, 10, 50, 10, WS_TABSTOP
    DEFPUSHBUTTON   "OK", IDOK, 10, 40, 50, 14, WS_DISABLED
    PUSHBUTTON      "Cancel", IDCANCEL, 64, 40, 50, 14
END
)rc";

inline const ResourceScript& TestTemplates() {
    static const ResourceScript script = [] {
        ResourceScriptResult result = ParseResourceScript(kScript, "test.rc", {});
        EXPECT_TRUE(result.ok) << result.error;
        return result.script;
    }();
    return script;
}

// An owner-drawn push button: green when up, red while pressed, grey when disabled.
// It asks for a mouse-leave notice on the first move over it.
class TestButton : public CButton {
public:
    std::vector<UINT> drawnStates;
    int leaves = 0;
    bool hover = false;

    void PreSubclassWindow() override { ModifyStyle(0, BS_OWNERDRAW); }

    void DrawItem(LPDRAWITEMSTRUCT item) override {
        drawnStates.push_back(item->itemState);
        COLORREF color = (item->itemState & ODS_DISABLED) ? kGrey : (item->itemState & ODS_SELECTED) ? kDown : kUp;
        item->hDC->FillSolidRect(&item->rcItem, color);
    }

protected:
    void OnMouseMove(UINT flags, CPoint point) override {
        if (!hover) {
            hover = true;
            TRACKMOUSEEVENT track;
            track.dwFlags = TME_LEAVE;
            track.hwndTrack = m_hWnd;
            TrackMouseEvent(&track);
        }
        CButton::OnMouseMove(flags, point);
    }
    void OnMouseLeave() override {
        hover = false;
        ++leaves;
    }
};

// An owner-drawn check box with its own tick state: a mouse press toggles it; the
// space key only clicks.
class TestCheck : public CButton {
public:
    bool ticked = false;

    void PreSubclassWindow() override { ModifyStyle(0, BS_OWNERDRAW); }

    void DrawItem(LPDRAWITEMSTRUCT item) override {
        CDC* dc = item->hDC;
        dc->FillSolidRect(&item->rcItem, kFace);
        CRect box(0, 0, 12, 12);
        dc->FillSolidRect(&box, RGB(255, 255, 255));
        if (ticked) {
            CRect mark(2, 2, 10, 10);
            dc->FillSolidRect(&mark, kTick);
        }
    }

protected:
    void OnLButtonDown(UINT flags, CPoint point) override {
        ticked = !ticked;
        Invalidate();
        CButton::OnLButtonDown(flags, point);
    }
};

class TestDialog : public CDialog {
public:
    explicit TestDialog(int templateId = kDialogId, CWnd* parent = nullptr)
        : CDialog(TestTemplates().FindDialog(templateId), parent) {}

    TestButton go;
    TestCheck tick;
    TestButton off;
    std::vector<int> commands;
    std::vector<CPoint> moves;
    std::vector<CPoint> ups;
    int downs = 0;
    int timerTicks = 0;
    bool dragging = false;
    std::function<void(int)> onCommand;
    std::function<void()> onInit;

    BOOL OnInitDialog() override {
        CDialog::OnInitDialog();
        if (onInit) onInit();
        return TRUE;
    }

protected:
    void DoDataExchange(CDataExchange* dx) override {
        if (GetDlgItem(kGoButton)) {
            DDX_Control(dx, kGoButton, go);
            DDX_Control(dx, kTickBox, tick);
            DDX_Control(dx, kOffButton, off);
        }
    }
    BOOL OnCommand(WPARAM wParam, LPARAM lParam) override {
        commands.push_back(static_cast<int>(LOWORD(wParam)));
        if (onCommand) onCommand(static_cast<int>(LOWORD(wParam)));
        return CDialog::OnCommand(wParam, lParam);
    }
    HBRUSH OnCtlColor(CDC* dc, CWnd* control, UINT kind) override {
        HBRUSH brush = CDialog::OnCtlColor(dc, control, kind);
        if (kind == CTLCOLOR_DLG || kind == CTLCOLOR_STATIC) {
            dc->SetBkColor(kFace);
            return face_;
        }
        return brush;
    }
    void OnTimer(UINT_PTR id) override {
        if (id == 7) ++timerTicks;
        CDialog::OnTimer(id);
    }
    void OnLButtonDown(UINT flags, CPoint point) override {
        ++downs;
        dragging = true;
        SetCapture();
        CDialog::OnLButtonDown(flags, point);
    }
    void OnMouseMove(UINT flags, CPoint point) override {
        if (dragging) moves.push_back(point);
        CDialog::OnMouseMove(flags, point);
    }
    void OnLButtonUp(UINT flags, CPoint point) override {
        if (dragging) {
            ups.push_back(point);
            dragging = false;
            ReleaseCapture();
        }
        CDialog::OnLButtonUp(flags, point);
    }

private:
    CBrush face_{kFace};
};

// The centre of a control in its dialog's client coordinates.
inline CPoint ControlCentre(CWnd& dialog, int id) {
    CWnd* control = dialog.GetDlgItem(id);
    CRect r;
    control->GetWindowRect(&r);
    dialog.ScreenToClient(&r);
    return r.CenterPoint();
}

}  // namespace halvex::test
