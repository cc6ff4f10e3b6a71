// The program's own message box: a borderless modal dialog (template 148) with a header
// line, a body text and one OK button, in the grey-and-white look. Use: construct on
// the stack, SetMessage, DoModal. Enter and OK give IDOK, Escape IDCANCEL.
//
// It also shows the keyed error messages of ShowError (config/show_error.h): start-up
// calls InstallShowError once, on the user-interface thread.
#pragma once

#include "platform/gui/controls.h"
#include "platform/gui/dialog.h"
#include "platform/text.h"
#include "ui/background_brush.h"
#include "ui/my_button.h"

namespace halvex {

inline constexpr UINT kMsgDlgTemplate = 148;

// The body of a keyed error when no language table is loaded.
inline constexpr char16_t kNoLanguageErrorBody[] =
    u"\u4E0D\u80FD\u53D1\u73B0\u6587\u4EF6\uFF08language.xml),\u65E0\u6CD5\u8BFB\u5230\u9519\u8BEF\u4FE1\u606F";

class CMsgDlg : public CDialog {
public:
    CMsgDlg();

    // The header and body shown when the dialog opens.
    void SetMessage(WStringView header, WStringView body);

    WString m_strHeader;
    WString m_strBody;
    CMyButton m_btnOk3;     // 3, the one visible button
    CStatic m_stcBody;      // 1018
    CMyButton m_btnOk;      // 1, always hidden
    CMyButton m_btnCancel;  // 2, always hidden
    CStatic m_stcHeader;    // 1017
    CBackgroundBrush m_bkBrush;

protected:
    void DoDataExchange(CDataExchange* dx) override;
    BOOL OnInitDialog() override;
    HBRUSH OnCtlColor(CDC* dc, CWnd* control, UINT ctlColor) override;
    void OnPaint() override;
    BOOL OnCommand(WPARAM wParam, LPARAM lParam) override;
};

// The keyed error message: header = language text "error", body = the text of `key`;
// without a language table, header = the key itself and body = kNoLanguageErrorBody.
// Shown in a CMsgDlg; returns when it is closed.
void ShowErrorInMsgDlg(WStringView key);

// Makes ShowError (config/show_error.h) show its messages with ShowErrorInMsgDlg.
void InstallShowError();

}  // namespace halvex
