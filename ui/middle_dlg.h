// A section header band of the main window (template 143): a strip in the background
// colour with a bold title, above each list of plug-in rows.
#pragma once

#include "platform/gui/controls.h"
#include "platform/gui/dialog.h"
#include "platform/text.h"
#include "ui/background_brush.h"

namespace halvex {

inline constexpr UINT kMiddleDlgTemplate = 143;

class CMiddleDlg : public CDialog {
public:
    CMiddleDlg();

    // Stores the title; shows it at once when the band exists, else when it opens.
    void SetTitle(WStringView title);
    // Stores the background colour and repaints the band at once.
    void SetBkColor(COLORREF color);

    CBackgroundBrush m_bkBrush;
    COLORREF m_clrBk = 0;         // set by the owner before the band is first painted
    WString m_strTitle;
    CStatic m_stcTitle;           // 1013

protected:
    void DoDataExchange(CDataExchange* dx) override;
    BOOL OnInitDialog() override;
    void OnSize(UINT type, int cx, int cy) override;
    HBRUSH OnCtlColor(CDC* dc, CWnd* control, UINT ctlColor) override;
    void OnPaint() override;
};

}  // namespace halvex
