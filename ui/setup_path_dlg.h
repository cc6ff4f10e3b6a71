// The install path dialog (template 149): proposes the folder under which the plug-ins
// are installed, lets the user choose another one with the folder chooser, and on OK
// makes sure the folder exists. The folder always ends in "RUDorezod". Use: construct on
// the stack, DoModal; after IDOK, m_strPath is a folder that exists.
#pragma once

#include "platform/gui/controls.h"
#include "platform/gui/dialog.h"
#include "platform/gui/gdi.h"
#include "ui/background_brush.h"
#include "ui/my_button.h"

namespace halvex {

inline constexpr UINT kSetupPathDlgTemplate = 149;

// The last component of every install root.
inline constexpr char16_t kSetupFolderName[] = u"RUDorezod";

// The proposed install root for a Windows folder: upper-cased, the trailing letters W,
// I, N, D, O, S cut off, then "Program Files\" (with administrator rights) or
// "Halvex\" (without), then "RUDorezod".
WString DefaultSetupPath(WStringView windowsFolder, bool adminRights);

// The install root under a folder the user chose: one trailing "\" (a drive root) is
// dropped, then "\RUDorezod" is appended.
WString SetupPathUnder(WStringView chosenFolder);

// Makes the install root with its missing folders; true when it is a folder now (a
// file of that name does not count).
bool MakeSetupFolder(WStringView path);

// The room for an install root, terminator included: a longer one is not taken.
inline constexpr std::size_t kSetupRootCapacity = 256;

class CSetupPathDlg : public CDialog {
public:
    CSetupPathDlg();

    CStatic m_stcPath;      // 1020
    CStatic m_stcTitle;     // 1004
    CMyButton m_btnClose;   // 1021
    WString m_strPath;
    CMyButton m_btnBrowse;  // 1019
    CMyButton m_btnOk;      // 1
    CMyButton m_btnCancel;  // 2
    CStatic m_stcFrame;     // 1022
    CBackgroundBrush m_bkBrush;

protected:
    void DoDataExchange(CDataExchange* dx) override;
    BOOL OnInitDialog() override;
    void OnPaint() override;
    HBRUSH OnCtlColor(CDC* dc, CWnd* control, UINT ctlColor) override;
    BOOL OnCommand(WPARAM wParam, LPARAM lParam) override;

    void OnBnClickedBrowse();
    void OnBnClickedOk();
};

}  // namespace halvex
