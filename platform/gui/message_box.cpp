// The message box as a small dialog of its own.
#include "platform/gui/message_box.h"

#include <algorithm>

#include "platform/gui/controls.h"
#include "platform/gui/dialog.h"

namespace halvex {

namespace {

WString& AppName() {
    static WString name = u"halvexupdate";
    return name;
}

// Heights in pixels of the bands stacked in the window: caption, body, buttons. The caption is
// painted by OnPaint inside the client area, so its height has to be part of the computed window
// height.
constexpr int kCaptionHeight = 28;
constexpr int kButtonBand = 44;
constexpr int kIconSize = 32;
constexpr int kMaxTextWidth = 360;

// OnInitDialog measures the text, sizes the window and places the controls; the paint handlers
// draw the bands around them from the same constants, so a changed constant moves both. Of the
// type, only the icon bits (0xF0) are looked at.
class CMessageBoxDlg : public CDialog {
public:
    CMessageBoxDlg(CWnd* owner, WStringView text, WStringView caption, UINT type)
        : CDialog(&PlainPopupTemplate(), owner), text_(text), caption_(caption), warning_((type & 0xF0) == MB_ICONWARNING) {}

    BOOL OnInitDialog() override {
        CDialog::OnInitDialog();
        SetWindowText(caption_);
        // Sizes from the text, measured in the dialog's font.
        CDC dc;
        dc.CreateCompatibleDC(nullptr);
        dc.SelectObject(static_cast<HGDIOBJ>(GetFontHandle()));
        CRect textRect(0, 0, kMaxTextWidth, 0);
        // DT_CALCRECT draws nothing: it wraps at the given width and writes the needed size into
        // textRect. An empty text is measured as one space so that the body keeps the height of a
        // line.
        dc.DrawText(text_.empty() ? WStringView(u" ") : WStringView(text_), &textRect, DT_CALCRECT | DT_WORDBREAK | DT_NOPREFIX);
        const CSize captionSize = dc.GetTextExtent(caption_);
        // The text starts after a margin of 16, or at 60 with an icon (16 + 32 + 12).
        const int textLeft = 16 + (warning_ ? kIconSize + 12 : 0);
        // Never larger than the screen: a text that does not fit is cut, so the button
        // stays on the screen.
        const int screenWidth = GetSystemMetrics(SM_CXSCREEN);
        const int screenHeight = GetSystemMetrics(SM_CYSCREEN);
        // The 24 is the right margin; the lower bound of 1 keeps the width positive on a very
        // narrow screen.
        textRect.right = std::min<int>(textRect.right, std::max(screenWidth - textLeft - 24, 1));
        textRect.bottom = std::min<int>(textRect.bottom, std::max(screenHeight - kCaptionHeight - kButtonBand - 32, 1));
        // The 32 is 16 pixels above and 16 below. A 16-pixel line beside the icon gives 32 + 32 =
        // 64, and a window height of 28 + 64 + 44 = 136.
        const int bodyHeight = std::max(textRect.Height(), warning_ ? kIconSize : 0) + 32;
        const int width = std::min(std::max({textLeft + textRect.Width() + 24, captionSize.cx + 24, 180}), screenWidth);
        const int height = std::min(kCaptionHeight + bodyHeight + kButtonBand, screenHeight);
        SetWindowPos(nullptr, 0, 0, width, height, SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE);

        // Centres a text shorter than the icon against it: for 16 pixels the extra offset is (32 -
        // 16) / 2 = 8, so the top is 52. Taller texts get no offset.
        const int textTop = kCaptionHeight + 16 + std::max(0, (warning_ ? kIconSize : 0) - textRect.Height()) / 2;
        text_control_.Create(text_, WS_CHILD | WS_VISIBLE | 0x80 /* SS_NOPREFIX */,
                             CRect(textLeft, textTop, textLeft + textRect.Width(), textTop + textRect.Height()), this);
        text_control_.SetFont(GetFontHandle());
        // The 23-pixel button leaves 11 pixels above and 10 below it in the 44-pixel band.
        const int buttonTop = height - kButtonBand + 11;
        ok_.Create(u"\u786E\u5B9A", WS_CHILD | WS_VISIBLE | WS_TABSTOP | BS_DEFPUSHBUTTON,
                   CRect(width - 90, buttonTop, width - 14, buttonTop + 23), this, IDOK);
        ok_.SetFont(GetFontHandle());
        ok_.SetFocus();
        // FALSE tells the dialog code that the focus has been set here, so it does not move it to
        // a default control.
        return FALSE;
    }

protected:
    BOOL OnEraseBkgnd(CDC* dc) override {
        CRect client;
        GetClientRect(&client);
        dc->FillSolidRect(&client, RGB(255, 255, 255));
        CRect band(0, client.bottom - kButtonBand, client.right, client.bottom);
        dc->FillSolidRect(&band, RGB(240, 240, 240));
        return TRUE;
    }

    HBRUSH OnCtlColor(CDC* dc, CWnd* control, UINT kind) override {
        if (kind == CTLCOLOR_STATIC || kind == CTLCOLOR_DLG) {
            // The text background must match the white body, or the letters would stand in boxes
            // of another colour. The brush stays owned by white_, which lives as long as the
            // dialog.
            dc->SetBkColor(RGB(255, 255, 255));
            return white_;
        }
        return CDialog::OnCtlColor(dc, control, kind);
    }

    void OnPaint() override {
        CPaintDC dc(this);
        CRect client;
        GetClientRect(&client);
        // Caption band and frame.
        dc.SelectObject(static_cast<HGDIOBJ>(GetFontHandle()));
        dc.SetBkMode(TRANSPARENT);
        dc.SetTextColor(RGB(0, 0, 0));
        dc.TextOut(12, (kCaptionHeight - dc.GetTextExtent(caption_).cy) / 2, caption_);
        CPen line(PS_SOLID, 1, RGB(204, 204, 204));
        HGDIOBJ old = dc.SelectObject(static_cast<HGDIOBJ>(line.m_hObject));
        dc.MoveTo(0, kCaptionHeight - 1);
        dc.LineTo(client.right, kCaptionHeight - 1);
        CPen frame(PS_SOLID, 1, RGB(118, 118, 118));
        dc.SelectObject(static_cast<HGDIOBJ>(frame.m_hObject));
        // With no brush, Rectangle draws only the outline and leaves the caption and body already
        // painted intact.
        dc.SelectStockObject(NULL_BRUSH);
        dc.Rectangle(&client);
        // Puts the first pen back before line and frame are destroyed, so neither is still
        // selected when it is deleted.
        dc.SelectObject(old);
        if (warning_) DrawWarningIcon(dc, 16, kCaptionHeight + 16);
    }

private:
    // A yellow triangle with a black exclamation mark.
    static void DrawWarningIcon(CDC& dc, int left, int top) {
        const COLORREF yellow = RGB(255, 204, 0);
        for (int row = 0; row < kIconSize - 2; ++row) {
            // The half width grows by one every second row: 1 at row 0, 2 at row 1 and 16 at row
            // 29, where the triangle spans the full 32 pixels.
            const int half = (row + 1) / 2 + 1;
            const int centre = left + kIconSize / 2;
            dc.FillSolidRect(centre - half, top + 1 + row, 2 * half, 1, yellow);
        }
        const COLORREF black = RGB(0, 0, 0);
        dc.FillSolidRect(left + kIconSize / 2 - 2, top + 10, 4, 11, black);
        dc.FillSolidRect(left + kIconSize / 2 - 2, top + 23, 4, 4, black);
    }

    WString text_;
    WString caption_;
    bool warning_;
    CStatic text_control_;
    CButton ok_;
    CBrush white_{RGB(255, 255, 255)};
};

}  // namespace

void AfxSetAppName(WStringView name) { AppName() = WString(name); }
WString AfxGetAppName() { return AppName(); }

int MessageBox(HWND owner, WStringView text, WStringView caption, UINT type) {
    CMessageBoxDlg box(CWnd::FromHandle(owner), text, caption, type);
    const int result = box.DoModal();
    // -1 means the dialog could not be run and becomes 0. Any other way of closing it counts as
    // IDOK, since there is only one button.
    return result == -1 ? 0 : IDOK;
}

int AfxMessageBox(WStringView text, UINT type) { return MessageBox(nullptr, text, AppName(), type); }

}  // namespace halvex
