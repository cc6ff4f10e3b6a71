// CMsgDlg with ShowError, CInstallMsgDlg and CMiddleDlg on the headless backend, and the
// sizes of the dialogs that keep their template's size.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>

#include "config/language.h"
#include "config/show_error.h"
#include "engine/window_messages.h"
#include "platform/path.h"
#include "res/resource.h"
#include "tests/ui/ui_test_support.h"
#include "ui/install_msg_dlg.h"
#include "ui/middle_dlg.h"
#include "ui/msg_dlg.h"
#include "ui/setup_path_dlg.h"

namespace halvex {
namespace {

using test::ChildTexts;
using test::PixelAt;

// The colour of the frame and box lines the dialogs draw, and below it the colour of the area
// between them.
constexpr COLORREF kLines = RGB(182, 182, 182);
constexpr COLORREF kBackground = RGB(237, 237, 237);

// Looks for a whole text, not for a part of one.
bool Has(const std::vector<WString>& texts, WStringView text) {
    return std::find(texts.begin(), texts.end(), WString(text)) != texts.end();
}

class Dialogs : public test::UiTest {
protected:
    // Loads the process-wide language table from `sectionXml` (the inside of <zh_CN>).
    void LoadLanguage(const std::string& sectionXml) {
        // The file lives under the test's isolated settings root. Both the load and the choice of
        // section are asserted, because a table without a chosen section would make later text
        // checks fail for a misleading reason.
        const auto file = settings_.root().path() / "language.xml";
        test::WriteFile(file, "<language><zh_CN>" + sectionXml + "</zh_CN></language>");
        CLanguage* texts = CLanguage::Create(FromPosixPath(file.string()));
        ASSERT_NE(nullptr, texts);
        ASSERT_TRUE(texts->SelectSection(u"zh_CN"));
    }
};

// ---- template sizes --------------------------------------------------------------------

// The dialogs' sizes come from their templates' dialog units and fonts: "宋体" at 9 points
// has SimSun's base units 6 x 12, at 8 points 6 x 11. The sizes are those of the drawn
// surfaces; each default-skin button keeps the skin's top and bottom edge when its 26
// pixels shrink to the button's height.
TEST_F(Dialogs, TemplateSizedDialogsMeasureAsOnWindows) {
    constexpr COLORREF kSkinEdge = RGB(182, 182, 182);
    const auto check = [&](CDialog& dialog, CSize size, std::initializer_list<std::pair<CWnd*, CSize>> buttons) {
        const Surface window = headless::WindowPixels(dialog);
        EXPECT_EQ(size, CSize(window.Width(), window.Height()));
        for (const auto& [button, expected] : buttons) {
            const Surface pixels = headless::WindowPixels(*button);
            EXPECT_EQ(expected, CSize(pixels.Width(), pixels.Height()));
            // Samples the middle of the button's first and last row; a skin that was cropped
            // instead of shrunk would lose its lower edge.
            EXPECT_EQ(kSkinEdge, pixels.GetPixel(expected.cx / 2, 0));
            EXPECT_EQ(kSkinEdge, pixels.GetPixel(expected.cx / 2, expected.cy - 1));
        }
    };
    {
        CSetupPathDlg setupPath;  // 272 x 95 units, buttons 50 x 14 and 36 x 14
        // DoModal does not return until the dialog closes, so the checks are queued beforehand and
        // run from its message loop once that is idle. The callback must also close the dialog, or
        // the test would hang. The other modal tests here work the same way.
        headless::WhenIdle([&] {
            check(setupPath, {408, 143},
                  {{&setupPath.m_btnOk, {75, 21}}, {&setupPath.m_btnCancel, {75, 21}}, {&setupPath.m_btnBrowse, {54, 21}}});
            headless::Key(VK_ESCAPE);
        });
        setupPath.DoModal();
    }
    {
        CMsgDlg message;  // 212 x 85 units
        headless::WhenIdle([&] {
            check(message, {318, 128}, {{&message.m_btnOk3, {75, 21}}});
            headless::Key(VK_ESCAPE);
        });
        message.DoModal();
    }
    {
        CInstallMsgDlg progress;  // 217 x 83 units at 8 points
        progress.m_nStep = 1;
        progress.m_nPlugins = 2;
        progress.m_progress.m_nMax = 1;
        headless::WhenIdle([&] {
            check(progress, {326, 114}, {{&progress.m_btnCancel, {75, 19}}});
            // Escape would not end this dialog: it merely asks for a cancel, so the finish message
            // is sent instead.
            progress.SendMessage(WM_PROGRESS_FINISH);
        });
        progress.DoModal();
    }
}

// ---- CMsgDlg ---------------------------------------------------------------------------

TEST_F(Dialogs, MessageDialogShowsItsTextsFrameAndOneButton) {
    // No language table is loaded here, which is why the OK button is expected to keep the caption
    // from its template.
    CMsgDlg dialog;
    dialog.SetMessage(u"Header", u"The body of the message");
    headless::WhenIdle([&] {
        ASSERT_EQ(HWND(dialog), test::ActiveWindow());
        const std::vector<WString> texts = ChildTexts(dialog);
        // Only button 3 and the two statics are visible; the template captions stay.
        EXPECT_EQ((std::vector<WString>{u"\u786E\u5B9A", u"Header", u"The body of the message"}), texts);
        // The template's other two buttons exist but stay hidden; the single visible one is
        // m_btnOk3.
        EXPECT_FALSE(dialog.m_btnOk.IsWindowVisible());
        EXPECT_FALSE(dialog.m_btnCancel.IsWindowVisible());
        // The button type is a value in the low style bits, not a flag of its own, so it is masked
        // out before comparing.
        EXPECT_EQ(BS_OWNERDRAW, dialog.m_btnOk3.GetStyle() & BS_TYPEMASK);

        CRect rc;
        dialog.GetClientRect(&rc);
        const Surface pixels = headless::WindowPixels(dialog);
        // The outer frame.
        EXPECT_EQ(kLines, pixels.GetPixel(0, 0));
        EXPECT_EQ(kLines, pixels.GetPixel(0, rc.bottom - 1));
        EXPECT_EQ(kLines, pixels.GetPixel(rc.right - 1, rc.bottom / 2));
        EXPECT_EQ(kLines, pixels.GetPixel(rc.right / 2, rc.bottom - 1));
        EXPECT_EQ(kLines, pixels.GetPixel(rc.right / 2, 0));
        // The inner box below the 28-pixel header band.
        EXPECT_EQ(kLines, pixels.GetPixel(5, 28));
        // The box lines run at x 5 and right - 5, and at y 28 and bottom - 5. In a client area of
        // 318 x 128 that is x 313 and y 123.
        EXPECT_EQ(kLines, pixels.GetPixel(5, rc.bottom - 6));
        EXPECT_EQ(kLines, pixels.GetPixel(rc.right - 5, 40));
        EXPECT_EQ(kLines, pixels.GetPixel(rc.right / 2, 28));
        EXPECT_EQ(kLines, pixels.GetPixel(rc.right / 2, rc.bottom - 5));
        // These three points lie one or two pixels outside the box, above, left and right of it.
        // They catch a line that is too thick or has moved outwards.
        EXPECT_EQ(kBackground, pixels.GetPixel(5, 27));
        EXPECT_EQ(kBackground, pixels.GetPixel(3, 40));
        EXPECT_EQ(kBackground, pixels.GetPixel(rc.right - 4, 40));
        EXPECT_TRUE(pixels.SavePng(Screenshot("msg_dlg")));
        // Enter closes the dialog, and DoModal then returns IDOK.
        headless::Key(VK_RETURN);
    });
    EXPECT_EQ(IDOK, dialog.DoModal());
}

// Enter and a click on the button both give IDOK, while Escape gives IDCANCEL although no cancel
// button is visible.
TEST_F(Dialogs, MessageDialogClosesOnOkEnterAndEscape) {
    enum class Close { Enter, Escape, Click };
    const struct {
        Close how;
        int result;
    } cases[] = {{Close::Enter, IDOK}, {Close::Escape, IDCANCEL}, {Close::Click, IDOK}};
    for (const auto& c : cases) {
        CMsgDlg dialog;  // an empty header and body still open with the OK button
        headless::WhenIdle([&] {
            if (c.how == Close::Enter) headless::Key(VK_RETURN);
            if (c.how == Close::Escape) headless::Key(VK_ESCAPE);
            if (c.how == Close::Click) {
                // Click takes coordinates relative to the button, so half its client width and
                // height hit the centre.
                CRect button;
                dialog.m_btnOk3.GetClientRect(&button);
                headless::Click(dialog.m_btnOk3, button.Width() / 2, button.Height() / 2);
            }
        });
        EXPECT_EQ(c.result, dialog.DoModal()) << static_cast<int>(c.how);
    }
}

TEST_F(Dialogs, MessageDialogCaptionsFromTheLanguageTexts) {
    LoadLanguage("<cancel>C</cancel>");  // no "ok": the OK buttons get no caption
    CMsgDlg dialog;
    headless::WhenIdle([&] {
        // Once a table is loaded, a missing text replaces the template's caption with an empty
        // one; the caption is not kept as a fallback.
        EXPECT_EQ(u"", dialog.m_btnOk3.GetWindowText());
        EXPECT_EQ(u"", dialog.m_btnOk.GetWindowText());
        EXPECT_EQ(u"C", dialog.m_btnCancel.GetWindowText());
        headless::Key(VK_ESCAPE);
    });
    dialog.DoModal();
}

TEST_F(Dialogs, ShowErrorWithoutALanguageTable) {
    // Connects ShowError to the message dialog. The handler outlives the test body, so it is taken
    // out again at the end.
    InstallShowError();
    std::vector<WString> texts;
    headless::WhenIdle([&] {
        // The dialog is created inside ShowError and is out of the test's reach, so it is found as
        // the active window. Its texts are copied now because the window is gone when ShowError
        // returns.
        texts = ChildTexts(test::ActiveWindow());
        headless::Key(VK_RETURN);
    });
    ShowError(u"errormsg2");
    // Without a table the key itself serves as the header, and a fixed sentence is the body.
    EXPECT_TRUE(Has(texts, u"errormsg2"));
    EXPECT_TRUE(Has(texts, kNoLanguageErrorBody));
    // Spells the sentence out, so that a change to the constant is noticed here too.
    EXPECT_EQ(WString(u"\u4E0D\u80FD\u53D1\u73B0\u6587\u4EF6\uFF08language.xml),\u65E0\u6CD5\u8BFB\u5230\u9519\u8BEF\u4FE1\u606F"),
              WString(kNoLanguageErrorBody));
    SetShowErrorHandler(nullptr);
}

TEST_F(Dialogs, ShowErrorWithALanguageTable) {
    LoadLanguage("<error>Error</error><errormsg4>No install root</errormsg4><ok>OK</ok>");
    InstallShowError();
    std::vector<WString> texts;
    headless::WhenIdle([&] {
        texts = ChildTexts(test::ActiveWindow());
        headless::Key(VK_RETURN);
    });
    ShowError(u"errormsg4");
    // The header comes from the table's "error" text and the body from the text under the given
    // key.
    EXPECT_EQ((std::vector<WString>{u"OK", u"Error", u"No install root"}), texts);

    // A key the table lacks gives an empty body.
    headless::WhenIdle([&] {
        texts = ChildTexts(test::ActiveWindow());
        headless::Key(VK_RETURN);
    });
    ShowError(u"errormsg9");
    EXPECT_EQ((std::vector<WString>{u"OK", u"Error", u""}), texts);
    SetShowErrorHandler(nullptr);
}

// ---- CInstallMsgDlg --------------------------------------------------------------------

// The main window's part: it receives WM_CANCEL_RUN from the progress dialog.
class OwnerWindow : public CWnd {
public:
    // Counts the cancel requests received. A repeated request would show up as 2, so the tests can
    // tell one from several.
    int cancels = 0;
    // A visible top-level window without a parent, which the progress dialog can then be modal
    // over.
    BOOL Open() {
        return CreateEx(0, u"OwnerWindow", u"owner", WS_POPUP | WS_VISIBLE, CRect(0, 0, 600, 400), nullptr, 0);
    }
    LRESULT WindowProc(UINT message, WPARAM wParam, LPARAM lParam) override {
        // Counts the message and still passes it on, so the window's normal handling is unchanged.
        if (message == WM_CANCEL_RUN) ++cancels;
        return CWnd::WindowProc(message, wParam, lParam);
    }
};

// msg1 ends in a blank because the plug-in's name is put straight after it. msg2 to msg7 are the
// status texts in the order in which the test sends the steps.
constexpr char kProgressTexts[] =
    "<msg1>Installing: </msg1><msg2>Checking</msg2><msg3>Downloading</msg3><msg4>Unpacking</msg4>"
    "<msg5>Copying</msg5><msg6>Registering</msg6><msg7>Done</msg7>";

TEST_F(Dialogs, ProgressDialogTurnsStatusMessagesIntoTextAndBar) {
    LoadLanguage(kProgressTexts);
    CInstallMsgDlg dialog;
    dialog.m_nStep = 1;
    dialog.m_nPlugins = 2;
    dialog.m_progress.m_nMax = 12;
    headless::WhenIdle([&] {
        EXPECT_TRUE(dialog.m_btnCancel.IsWindowVisible());
        // The template's caption stays, even with a table loaded, until WM_PROGRESS_PLUGIN brings
        // the first name.
        EXPECT_EQ(u"\u6B63\u5728\u5B89\u88C5\uFF1AR4\u7CBE\u7075", dialog.m_stcTitle.GetWindowText());
        const struct {
            UINT message;
            const char16_t* status;
        } steps[] = {
            {WM_PROGRESS_STATUS_MSG2, u"Checking"}, {WM_PROGRESS_DOWNLOAD, u"Downloading"},
            {WM_PROGRESS_UNCOMPRESS, u"Unpacking"}, {WM_PROGRESS_COPY, u"Copying"},
            {WM_PROGRESS_RUN, u"Registering"},      {WM_PROGRESS_DONE, u"Done"},
        };
        // The name travels as a pointer in wParam. SendMessage returns after the message has been
        // handled, so the text need not live longer than the call.
        dialog.SendMessage(WM_PROGRESS_PLUGIN, reinterpret_cast<WPARAM>(u"Document control"));
        EXPECT_EQ(u"Installing: Document control", dialog.m_stcTitle.GetWindowText());
        // One step is already counted before the loop, so the first status message takes the bar
        // to 2 and the sixth to 7.
        int done = 1;
        for (const auto& step : steps) {
            dialog.SendMessage(step.message);
            EXPECT_EQ(step.status, dialog.m_stcStatus.GetWindowText());
            EXPECT_EQ(++done, dialog.m_progress.m_nPos);
        }
        dialog.SendMessage(WM_PROGRESS_FAILED, reinterpret_cast<WPARAM>(u"x"));  // no effect
        EXPECT_EQ(done, dialog.m_nDone);
        EXPECT_EQ(u"Done", dialog.m_stcStatus.GetWindowText());
        // Lets pending painting finish, so that the pixels read next show the new texts and bar
        // position.
        headless::RunUntilIdle();

        const Surface pixels = headless::WindowPixels(dialog);
        CRect rc;
        dialog.GetClientRect(&rc);
        EXPECT_EQ(kLines, pixels.GetPixel(0, 0));
        EXPECT_EQ(kLines, pixels.GetPixel(rc.right - 1, rc.bottom - 1));
        EXPECT_EQ(kBackground, pixels.GetPixel(3, 3));
        // The bar at 7 of 12.
        const Surface bar = headless::WindowPixels(dialog.m_progress);
        CRect barRect;
        dialog.m_progress.GetClientRect(&barRect);
        // At 7 of 12 the bar is a little over half full: the left end has the fill colour and the
        // right end is still empty.
        EXPECT_EQ(RGB(0, 124, 210), bar.GetPixel(3, 5));
        EXPECT_EQ(RGB(244, 244, 244), bar.GetPixel(barRect.right - 4, 5));
        EXPECT_TRUE(pixels.SavePng(Screenshot("install_msg_dlg")));

        // The run-finished message fills the bar, resets the count and closes.
        dialog.SendMessage(WM_PROGRESS_FINISH);
        // The bar jumps from 7 to its maximum although steps are outstanding, and the count goes
        // back to 0.
        EXPECT_EQ(12, dialog.m_progress.m_nPos);
        EXPECT_EQ(0, dialog.m_nDone);
    });
    EXPECT_EQ(IDOK, dialog.DoModal());
}

TEST_F(Dialogs, ProgressDialogWithoutLanguageTexts) {
    CInstallMsgDlg dialog;
    dialog.m_nStep = 1;
    dialog.m_nPlugins = 1;  // a run of one plug-in can be cancelled too
    dialog.m_progress.m_nMax = 1;
    headless::WhenIdle([&] {
        EXPECT_TRUE(dialog.m_btnCancel.IsWindowVisible());
        dialog.SendMessage(WM_PROGRESS_PLUGIN, reinterpret_cast<WPARAM>(u"QR code"));
        // With no table there is no msg1 to put in front, so the title is the bare name; the
        // status text is empty for the same reason.
        EXPECT_EQ(u"QR code", dialog.m_stcTitle.GetWindowText());
        dialog.SendMessage(WM_PROGRESS_DOWNLOAD);
        EXPECT_EQ(u"", dialog.m_stcStatus.GetWindowText());
        dialog.SendMessage(WM_PROGRESS_FINISH);
    });
    EXPECT_EQ(IDOK, dialog.DoModal());
}

// Only the run-finished message closes the progress dialog: Enter does nothing, and
// every way of cancelling asks the owner and leaves the dialog open.
TEST_F(Dialogs, ProgressDialogEndsOnlyWithTheFinishMessage) {
    // Each case gives an input, the number of plug-ins in the run and the cancel requests the
    // owner must receive. Space presses Cancel because that button has the focus, while Enter must
    // not, whether the run has one plug-in or three.
    enum class Input { Enter, Space, Escape, Click, Close };
    const struct {
        Input input;
        int plugins;
        int cancels;
    } cases[] = {
        {Input::Enter, 3, 0}, {Input::Enter, 1, 0}, {Input::Space, 1, 1},
        {Input::Escape, 3, 1}, {Input::Escape, 1, 1}, {Input::Click, 3, 1}, {Input::Close, 1, 1},
    };
    for (const auto& c : cases) {
        // Packs both values into one number: Escape is input 2, so with 3 plug-ins a failure is
        // reported as 23.
        SCOPED_TRACE(static_cast<int>(c.input) * 10 + c.plugins);
        // Declared before the dialog, so it is destroyed after it and is there to receive the
        // cancel message.
        OwnerWindow owner;
        ASSERT_TRUE(owner.Open());
        CInstallMsgDlg dialog;
        dialog.m_nStep = 1;
        dialog.m_nPlugins = c.plugins;
        dialog.m_progress.m_nMax = 3;
        // Starts as false, so the test also fails if the second callback never runs.
        bool stillOpen = false;
        headless::WhenIdle([&] {
            switch (c.input) {
                case Input::Enter: headless::Key(VK_RETURN); break;
                case Input::Space: headless::Key(VK_SPACE); break;  // the focus is on Cancel
                case Input::Escape: headless::Key(VK_ESCAPE); break;
                case Input::Close: dialog.SendMessage(WM_CLOSE); break;
                case Input::Click: {
                    CRect button;
                    dialog.m_btnCancel.GetClientRect(&button);
                    headless::Click(dialog.m_btnCancel, button.Width() / 2, button.Height() / 2);
                    break;
                }
            }
        });
        // A second callback, so that the messages caused by the input are handled before the
        // dialog's state is looked at. It then sends the finish message, without which DoModal
        // would not return.
        headless::WhenIdle([&] {
            stillOpen = dialog.IsWindowVisible() && test::ActiveWindow() == HWND(dialog);
            EXPECT_FALSE(owner.IsWindowEnabled());  // modal over its owner
            dialog.SendMessage(WM_PROGRESS_FINISH);
        });
        EXPECT_EQ(IDOK, dialog.DoModal());
        EXPECT_TRUE(stillOpen);
        EXPECT_EQ(c.cancels, owner.cancels);
        // Closing the dialog must enable the owner again, or the main window would stay dead to
        // input.
        EXPECT_TRUE(owner.IsWindowEnabled());
    }
}

// ---- CMiddleDlg ------------------------------------------------------------------------

TEST_F(Dialogs, HeaderBandTitleAndColour) {
    test::HostDialog host;
    ASSERT_TRUE(host.Open());
    CMiddleDlg band;
    // There is no window to hold the text yet, so the band has to remember it and apply it on
    // creation.
    band.SetTitle(u"\u5FC5\u987B\u5B89\u88C5\u548C\u66F4\u65B0\u7684\u63D2\u4EF6");  // before the band exists
    ASSERT_TRUE(band.Create(kMiddleDlgTemplate, &host));
    band.ShowWindow(SW_SHOW);
    EXPECT_EQ(u"\u5FC5\u987B\u5B89\u88C5\u548C\u66F4\u65B0\u7684\u63D2\u4EF6", band.m_stcTitle.GetWindowText());
    band.SetBkColor(RGB(210, 210, 210));
    band.MoveWindow(5, 28, 290, 20);
    headless::RunUntilIdle();

    CRect title;
    band.m_stcTitle.GetWindowRect(&title);
    // GetWindowRect gives screen coordinates; they are converted so that the position can be
    // compared within the band.
    band.ScreenToClient(&title);
    // The static is 1000 x 16 pixels, far wider than the 290-pixel band, so its own width does not
    // cut off a long title.
    EXPECT_EQ(CRect(5, 4, 1005, 20), title);
    HFONT font = band.m_stcTitle.GetFontHandle();
    ASSERT_NE(nullptr, font);
    EXPECT_EQ(FW_BOLD, font->logFont.lfWeight);
    EXPECT_EQ(RGB(210, 210, 210), PixelAt(band, 1, 1));
    // x 280 lies within the static's rectangle, so the static has to paint its background in the
    // band's colour.
    EXPECT_EQ(RGB(210, 210, 210), PixelAt(band, 280, 10));  // under the static too
    EXPECT_TRUE(headless::SaveWindowPng(band, Screenshot("middle_dlg")));

    band.SetTitle(u"Optional plug-ins");
    EXPECT_EQ(u"Optional plug-ins", band.m_stcTitle.GetWindowText());
    // A second colour on a band already drawn must trigger a repaint by itself; the test does no
    // more than let the queue run empty.
    band.SetBkColor(RGB(255, 255, 255));
    headless::RunUntilIdle();
    EXPECT_EQ(RGB(255, 255, 255), PixelAt(band, 1, 1));
    EXPECT_EQ(RGB(255, 255, 255), PixelAt(band, 280, 10));
    // Asserted first because the next line reads through the pointer. The brush must carry the new
    // colour and not the 210 grey set before.
    ASSERT_NE(nullptr, band.m_bkBrush.Get());
    EXPECT_EQ(RGB(255, 255, 255), band.m_bkBrush.Get()->color);
}

}  // namespace
}  // namespace halvex
