// Shared pieces of the plug-in row, catalogue and install path tests: an owner window
// standing in for the main window, which records the install requests of its rows, and
// helpers to find windows and wait for files.
#pragma once

#include <filesystem>
#include <string>
#include <utility>
#include <vector>

#include "config/language.h"
#include "engine/window_messages.h"
#include "platform/path.h"
#include "tests/ui/ui_test_support.h"
#include "ui/activex_dlg.h"

namespace halvex::test {

// A plain top-level window, 600 pixels wide like the main window.
class OwnerWindow : public CWnd {
public:
    BOOL Open() {
        return CreateEx(0, u"OwnerWindow", u"owner", WS_POPUP | WS_VISIBLE, CRect(0, 0, 600, 300), nullptr, 0);
    }
    LRESULT WindowProc(UINT message, WPARAM wParam, LPARAM lParam) override {
        if (message == WM_INSTALL_ROW || message == WM_REINSTALL_ROW) requests.emplace_back(message, wParam);
        return CWnd::WindowProc(message, wParam, lParam);
    }
    std::vector<std::pair<UINT, WPARAM>> requests;
};

// Places a row as the main window does (588 x 32 at 6, y), shows it and paints it.
inline void PlaceRow(CActivexDlg& row, int y = 49, int width = 588) {
    row.SetWindowPos(&CWnd::wndTop, 6, y, width, 32, 0);
    row.ShowWindow(SW_SHOW);
    headless::RunUntilIdle();
}

// The process-wide language table from `sectionXml`, the inside of <zh_CN>.
inline void LoadLanguage(const std::filesystem::path& folder, const std::string& sectionXml) {
    const auto file = folder / "language.xml";
    WriteFile(file, "<language><zh_CN>" + sectionXml + "</zh_CN></language>");
    CLanguage* texts = CLanguage::Create(FromPosixPath(file.string()));
    ASSERT_NE(nullptr, texts);
    ASSERT_TRUE(texts->SelectSection(u"zh_CN"));
}

// The shown tooltip window, or nullptr.
inline HWND VisibleTooltip() {
    for (wintree::WindowData* top : wintree::TopOrder())
        if (top->cls == wintree::WindowClass::Tooltip && (top->style & WS_VISIBLE)) return top->hwnd;
    return nullptr;
}

// Waits for a file that another process writes.
inline bool WaitForFile(const std::filesystem::path& file) {
    return WaitUntil([&] { return std::filesystem::exists(file); });
}

// A stand-in browser that writes its arguments into `out`, one a line, and its process id
// into `out`.pid. The program starts it and does not wait for it: readers wait with
// WaitForBrowser, which also sees it end, so that no browser of one test is still running
// in the next.
inline void WriteBrowser(const std::filesystem::path& program, const std::filesystem::path& out) {
    const std::string o = out.string();
    WriteFile(program, "#!/bin/sh\nprintf '%s\\n' \"$@\" > '" + o + ".tmp' && echo $$ > '" + o + ".pid' && mv '" + o +
                           ".tmp' '" + o + "'\n");
    std::filesystem::permissions(program, std::filesystem::perms::owner_all);
}

// Waits until the stand-in browser wrote `out` and its process is gone (reaped).
inline bool WaitForBrowser(const std::filesystem::path& out) {
    if (!WaitForFile(out)) return false;
    std::string pid = ReadFile(out.string() + ".pid");
    while (!pid.empty() && (pid.back() == '\n')) pid.pop_back();
    return !pid.empty() && WaitUntil([&] { return !std::filesystem::exists("/proc/" + pid); });
}

// The centre of a control in its own client coordinates.
inline CPoint CentreOf(const CWnd& control) {
    CRect rc;
    control.GetClientRect(&rc);
    return CPoint(rc.Width() / 2, rc.Height() / 2);
}

}  // namespace halvex::test
