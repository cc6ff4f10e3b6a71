// The install path dialog on the headless backend: the proposed folder, choosing one
// with the folder chooser, OK making the folder or showing the error and staying open,
// the ways to cancel, and its frame.
#include <gtest/gtest.h>

#include <algorithm>

#include "config/registry_records.h"
#include "res/resource.h"
#include "tests/ui/plugin_row_test_support.h"
#include "ui/setup_path_dlg.h"

namespace halvex {
namespace {

namespace fs = std::filesystem;
using test::ActiveWindow;
using test::CentreOf;

constexpr COLORREF kLines = RGB(210, 210, 210);
constexpr COLORREF kBackground = RGB(237, 237, 237);

TEST(DefaultSetupPath, FromTheWindowsFolder) {
    struct Case {
        WString windows;
        bool admin;
        WString path;
    } cases[] = {
        {u"C:\\Windows", true, u"C:\\Program Files\\RUDorezod"},
        {u"C:\\Windows", false, u"C:\\Halvex\\RUDorezod"},
        {u"E:\\WINNT", true, u"E:\\WINNTProgram Files\\RUDorezod"},  // ends in T: nothing cut
        {u"d:\\win", false, u"D:\\Halvex\\RUDorezod"},                 // letters, not a word, are cut
        {u"C:\\Windows\\", true, u"C:\\WINDOWS\\Program Files\\RUDorezod"},
    };
    for (const Case& c : cases) EXPECT_EQ(c.path, DefaultSetupPath(c.windows, c.admin)) << Utf16ToUtf8(c.windows);
}

TEST(SetupPathUnder, ADriveRootAndAFolder) {
    EXPECT_EQ(u"D:\\RUDorezod", SetupPathUnder(u"D:\\"));
    EXPECT_EQ(u"D:\\Apps\\RUDorezod", SetupPathUnder(u"D:\\Apps"));
}

class SetupPathDialog : public test::UiTest {
protected:
    void TearDown() override { CRegistry::Destroy(); }

    // The folder chooser that is open now.
    static CWnd* Chooser() { return CWnd::FromHandle(ActiveWindow()); }

    // In the open folder chooser: opens the subfolders `names` one below the other, then OK.
    static void ChooseInChooser(const std::vector<std::string>& names) {
        CWnd* chooser = Chooser();
        ASSERT_NE(nullptr, chooser);
        for (const std::string& name : names) {
            CWnd* row = nullptr;
            for (int id = 100; id < 110 && !row; ++id)
                if (CWnd* c = chooser->GetDlgItem(id); c && c->GetWindowText() == Utf8ToUtf16(name)) row = c;
            ASSERT_NE(nullptr, row) << name;
            headless::Click(*row, 5, 5);
            headless::RunUntilIdle();
        }
        CWnd* ok = chooser->GetDlgItem(IDOK);
        headless::Click(*ok, CentreOf(*ok).x, CentreOf(*ok).y);
    }

    static void Press(CWnd& button) { headless::Click(button, CentreOf(button).x, CentreOf(button).y); }
};

TEST_F(SetupPathDialog, ProposesAFolderUnderTheWindowsDrive) {
    CSetupPathDlg dialog;
    headless::WhenIdle([&] {
        EXPECT_EQ(u"C:\\Program Files\\RUDorezod", dialog.m_strPath);
        EXPECT_EQ(u"C:\\Program Files\\RUDorezod", dialog.m_stcPath.GetWindowText());
        // Without language texts the template texts stay.
        EXPECT_EQ(u"选择程序安装路径", dialog.m_stcTitle.GetWindowText());
        EXPECT_EQ(u"浏览", dialog.m_btnBrowse.GetWindowText());
        // The close glyph at the top right, without a frame.
        CRect client;
        dialog.GetClientRect(&client);
        CRect glyph;
        dialog.m_btnClose.GetWindowRect(&glyph);
        dialog.ScreenToClient(&glyph);
        EXPECT_EQ(CRect(client.right - 25, 5, client.right - 9, 21), glyph);
        EXPECT_EQ(IDB_CLOSE, dialog.m_btnClose.m_nBitmapId);
        EXPECT_FALSE(dialog.m_btnClose.m_bBorder);
        headless::Key(VK_ESCAPE);
    });
    EXPECT_EQ(IDCANCEL, dialog.DoModal());
}

TEST_F(SetupPathDialog, WithoutAdministratorRightsTheFolderIsNotUnderProgramFiles) {
    test::WriteFile(settings_.root().path() / "not-a-folder", "");
    test::ScopedEnv machine("HALVEX_MACHINE_REGISTRY", (settings_.root().path() / "not-a-folder" / "m.db").string());
    ASSERT_FALSE(HasAdminRights());
    CSetupPathDlg dialog;
    headless::WhenIdle([&] {
        EXPECT_EQ(u"C:\\Halvex\\RUDorezod", dialog.m_stcPath.GetWindowText());
        headless::Key(VK_ESCAPE);
    });
    EXPECT_EQ(IDCANCEL, dialog.DoModal());
}

TEST_F(SetupPathDialog, TextsFromTheLanguageTable) {
    test::LoadLanguage(settings_.root().path(),
                       "<setupmsg>Folder:</setupmsg><setuptitle>Install root</setuptitle><browse>Browse</browse>"
                       "<ok>OK</ok>");
    CSetupPathDlg dialog;
    headless::WhenIdle([&] {
        EXPECT_EQ(u"Folder:", dialog.m_stcFrame.GetWindowText());
        EXPECT_EQ(u"Install root", dialog.m_stcTitle.GetWindowText());
        EXPECT_EQ(u"Browse", dialog.m_btnBrowse.GetWindowText());
        EXPECT_EQ(u"OK", dialog.m_btnOk.GetWindowText());
        EXPECT_EQ(u"", dialog.m_btnCancel.GetWindowText());  // no "cancel" key
        headless::Key(VK_ESCAPE);
    });
    dialog.DoModal();
}

TEST_F(SetupPathDialog, FrameAndTitleSeparator) {
    CSetupPathDlg dialog;
    headless::WhenIdle([&] {
        CRect rc;
        dialog.GetClientRect(&rc);
        const Surface pixels = headless::WindowPixels(dialog);
        const int r = rc.right - 1;
        const int b = rc.bottom - 1;
        EXPECT_EQ(kLines, pixels.GetPixel(1, 1));
        EXPECT_EQ(kLines, pixels.GetPixel(1, b - 1));   // left side, end point not drawn
        EXPECT_NE(kLines, pixels.GetPixel(1, b));
        EXPECT_EQ(kLines, pixels.GetPixel(2, b));       // bottom
        EXPECT_EQ(kLines, pixels.GetPixel(r, b));       // right side, from the bottom up
        EXPECT_EQ(kLines, pixels.GetPixel(r, 2));
        EXPECT_EQ(kLines, pixels.GetPixel(rc.Width() / 2, 1));  // top
        EXPECT_EQ(kLines, pixels.GetPixel(rc.Width() / 2, 23));  // the separator at t + 22
        EXPECT_EQ(kBackground, pixels.GetPixel(rc.Width() / 2, 22));
        EXPECT_EQ(kBackground, pixels.GetPixel(rc.Width() / 2, 24));
        EXPECT_EQ(kBackground, pixels.GetPixel(0, rc.Height() / 2));
        EXPECT_TRUE(pixels.SavePng(Screenshot("setup_path_dlg")));
        headless::Key(VK_ESCAPE);
    });
    dialog.DoModal();
}

TEST_F(SetupPathDialog, BrowsingReplacesTheProposal) {
    fs::create_directories(settings_.driveC() / "Apps");
    CSetupPathDlg dialog;
    std::vector<WString> shown;
    // Drive C's root, then a folder on it, then a cancelled choice.
    headless::WhenIdle([&] { Press(dialog.m_btnBrowse); });
    headless::WhenIdle([&] { ChooseInChooser({}); });
    headless::WhenIdle([&] {
        shown.push_back(dialog.m_stcPath.GetWindowText());
        Press(dialog.m_btnBrowse);
    });
    headless::WhenIdle([&] { ChooseInChooser({"Apps"}); });
    headless::WhenIdle([&] {
        shown.push_back(dialog.m_stcPath.GetWindowText());
        Press(dialog.m_btnBrowse);
    });
    headless::WhenIdle([&] { headless::Key(VK_ESCAPE); });
    headless::WhenIdle([&] {
        shown.push_back(dialog.m_stcPath.GetWindowText());
        headless::Key(VK_ESCAPE);
    });
    EXPECT_EQ(IDCANCEL, dialog.DoModal());
    EXPECT_EQ((std::vector<WString>{u"C:\\RUDorezod", u"C:\\Apps\\RUDorezod", u"C:\\Apps\\RUDorezod"}), shown);
    EXPECT_EQ(u"C:\\Apps\\RUDorezod", dialog.m_strPath);
}

TEST_F(SetupPathDialog, FolderTooLongForTheRootIsNotTaken) {
    // C:\ + 200 + \ + 50 characters: with "\RUDorezod" 264 characters, more than the 255
    // the dialog holds.
    const std::string outer(200, 'a');
    const std::string inner(50, 'b');
    fs::create_directories(settings_.driveC() / outer / inner);
    CSetupPathDlg dialog;
    headless::WhenIdle([&] { Press(dialog.m_btnBrowse); });
    headless::WhenIdle([&] { ChooseInChooser({outer}); });
    headless::WhenIdle([&] {
        EXPECT_EQ(WString(u"C:\\") + Utf8ToUtf16(outer) + u"\\RUDorezod", dialog.m_strPath);  // 212 characters
        Press(dialog.m_btnBrowse);
    });
    headless::WhenIdle([&] { ChooseInChooser({inner}); });
    headless::WhenIdle([&] {
        EXPECT_EQ(WString(u"C:\\") + Utf8ToUtf16(outer) + u"\\RUDorezod", dialog.m_strPath);
        EXPECT_EQ(dialog.m_strPath, dialog.m_stcPath.GetWindowText());
        headless::Key(VK_ESCAPE);
    });
    EXPECT_EQ(IDCANCEL, dialog.DoModal());
}

TEST_F(SetupPathDialog, OkMakesTheFolderOrFindsItThere) {
    // Made with its parents.
    {
        CSetupPathDlg dialog;
        headless::WhenIdle([&] { Press(dialog.m_btnOk); });
        EXPECT_EQ(IDOK, dialog.DoModal());
        EXPECT_EQ(u"C:\\Program Files\\RUDorezod", dialog.m_strPath);
        EXPECT_TRUE(fs::is_directory(settings_.driveC() / "Program Files" / "RUDorezod"));
    }
    // There already; Enter works as OK.
    {
        CSetupPathDlg dialog;
        headless::WhenIdle([&] { headless::Key(VK_RETURN); });
        EXPECT_EQ(IDOK, dialog.DoModal());
    }
}

// The focus starts on OK, the first tab stop of the template, even though the dialog
// raised the close glyph to the top; so Space is OK. Tab and Shift+Tab, and the arrow
// keys, then go round the push buttons in tab order, which the raised glyph now leads.
TEST_F(SetupPathDialog, FocusStartsOnOkAndTabGoesRoundTheButtons) {
    CSetupPathDlg dialog;
    std::vector<HWND> forward;
    std::vector<HWND> backward;
    std::vector<HWND> arrows;
    std::vector<HWND> buttons;  // OK, Cancel, Browse, the glyph
    headless::WhenIdle([&] {
        buttons = {dialog.m_btnOk, dialog.m_btnCancel, dialog.m_btnBrowse, dialog.m_btnClose};
        EXPECT_EQ(HWND(dialog.m_btnOk), GetFocus());
        for (int i = 0; i < 4; ++i) {
            headless::Key(VK_TAB);
            headless::RunUntilIdle();
            forward.push_back(GetFocus());
        }
        wintree::QueueInput({.kind = InputEvent::Kind::KeyDown, .key = VK_TAB, .shift = true});
        headless::RunUntilIdle();
        backward.push_back(GetFocus());
        headless::Key(VK_TAB);  // back on OK
        headless::RunUntilIdle();
        backward.push_back(GetFocus());
        // The template has no WS_GROUP: its buttons are one group for the arrow keys.
        headless::Key(VK_DOWN);
        headless::RunUntilIdle();
        arrows.push_back(GetFocus());
        headless::Key(VK_UP);
        headless::Key(VK_UP);
        headless::RunUntilIdle();
        arrows.push_back(GetFocus());
        headless::Key(VK_DOWN);
        headless::RunUntilIdle();
        headless::Key(VK_SPACE);
    });
    EXPECT_EQ(IDOK, dialog.DoModal());
    ASSERT_EQ(4u, buttons.size());
    EXPECT_EQ((std::vector<HWND>{buttons[1], buttons[2], buttons[3], buttons[0]}), forward);
    EXPECT_EQ((std::vector<HWND>{buttons[3], buttons[0]}), backward);
    EXPECT_EQ((std::vector<HWND>{buttons[1], buttons[3]}), arrows);
}

TEST_F(SetupPathDialog, FileInTheWayShowsTheErrorAndStaysOpen) {
    test::LoadLanguage(settings_.root().path(), "<error>Error</error><errormsg6>Cannot make the folder</errormsg6>");
    test::WriteFile(settings_.driveC() / "Program Files" / "RUDorezod", "a file");
    CSetupPathDlg dialog;
    std::vector<WString> message;
    headless::WhenIdle([&] { Press(dialog.m_btnOk); });
    headless::WhenIdle([&] {
        ASSERT_NE(HWND(dialog), ActiveWindow());
        message = test::ChildTexts(ActiveWindow());
        headless::Key(VK_RETURN);
    });
    headless::WhenIdle([&] {
        EXPECT_EQ(HWND(dialog), ActiveWindow());  // still open
        headless::Key(VK_ESCAPE);
    });
    EXPECT_EQ(IDCANCEL, dialog.DoModal());
    EXPECT_NE(std::find(message.begin(), message.end(), u"Error"), message.end());
    EXPECT_NE(std::find(message.begin(), message.end(), u"Cannot make the folder"), message.end());
    EXPECT_TRUE(fs::is_regular_file(settings_.driveC() / "Program Files" / "RUDorezod"));
}

TEST_F(SetupPathDialog, CancelEscapeAndTheCloseGlyphCancel) {
    enum class How { Cancel, Escape, Glyph };
    for (How how : {How::Cancel, How::Escape, How::Glyph}) {
        CSetupPathDlg dialog;
        headless::WhenIdle([&] {
            if (how == How::Cancel) Press(dialog.m_btnCancel);
            if (how == How::Escape) headless::Key(VK_ESCAPE);
            if (how == How::Glyph) Press(dialog.m_btnClose);
        });
        EXPECT_EQ(IDCANCEL, dialog.DoModal()) << static_cast<int>(how);
        EXPECT_FALSE(fs::exists(settings_.driveC() / "Program Files" / "RUDorezod"));
    }
}

}  // namespace
}  // namespace halvex
