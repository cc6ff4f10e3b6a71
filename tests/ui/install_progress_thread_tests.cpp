// The progress dialog driven by a worker thread's synchronous status messages.
#include <gtest/gtest.h>

#include <string>
#include <thread>
#include <vector>

#include "config/language.h"
#include "engine/window_messages.h"
#include "platform/path.h"
#include "tests/ui/ui_test_support.h"
#include "ui/install_msg_dlg.h"

namespace halvex {
namespace {

class ProgressThread : public test::UiTest {};

TEST_F(ProgressThread, WorkerMessagesShowEachTextAndTheLastClosesTheDialog) {
    const auto file = settings_.root().path() / "language.xml";
    test::WriteFile(file, "<language><zh_CN><msg1>Installing </msg1><msg3>Downloading</msg3>"
                          "<msg4>Unpacking</msg4><msg5>Copying</msg5><msg6>Registering</msg6>"
                          "<msg7>Done</msg7></zh_CN></language>");
    CLanguage* texts = CLanguage::Create(FromPosixPath(file.string()));
    ASSERT_NE(nullptr, texts);
    ASSERT_TRUE(texts->SelectSection(u"zh_CN"));

    CInstallMsgDlg dialog;
    dialog.m_nStep = 1;
    dialog.m_nPlugins = 2;
    dialog.m_progress.m_nMax = 6;

    // What the worker saw after each message had been handled.
    std::vector<WString> titles;
    std::vector<WString> statuses;
    std::thread worker;
    headless::WhenIdle([&] {
        const HWND window = dialog.GetSafeHwnd();
        worker = std::thread([&, window] {
            const char16_t* names[] = {u"First", u"Second"};
            const UINT steps[] = {WM_PROGRESS_DOWNLOAD, WM_PROGRESS_UNCOMPRESS, WM_PROGRESS_COPY,
                                  WM_PROGRESS_RUN, WM_PROGRESS_DONE};
            for (const char16_t* name : names) {
                SendMessage(window, WM_PROGRESS_PLUGIN, reinterpret_cast<WPARAM>(name), 0);
                titles.push_back(dialog.m_stcTitle.GetWindowText());
                for (UINT step : steps) {
                    SendMessage(window, step, 0, 0);
                    statuses.push_back(dialog.m_stcStatus.GetWindowText());
                }
            }
            SendMessage(window, WM_PROGRESS_FINISH, 0, 0);
        });
    });
    EXPECT_EQ(IDOK, dialog.DoModal());
    worker.join();

    EXPECT_EQ((std::vector<WString>{u"Installing First", u"Installing Second"}), titles);
    const std::vector<WString> once = {u"Downloading", u"Unpacking", u"Copying", u"Registering", u"Done"};
    std::vector<WString> twice = once;
    twice.insert(twice.end(), once.begin(), once.end());
    EXPECT_EQ(twice, statuses);
    EXPECT_EQ(6, dialog.m_progress.m_nPos);  // filled to the maximum at the end
    EXPECT_EQ(0, dialog.m_nDone);
}

// While the install waits for a setup program the dialog names it, in the default texts
// when the language file has none; Escape (its Cancel) then says at once that the stop
// waits for that program, and the next status message ends the wait's text.
TEST_F(ProgressThread, WaitForAProgramIsNamedAndACancelSaysWhatTheStopWaitsFor) {
    CInstallMsgDlg dialog;
    dialog.m_nStep = 1;
    dialog.m_nPlugins = 1;
    dialog.m_progress.m_nMax = 3;
    std::vector<WString> statuses;
    headless::WhenIdle([&] {
        SendMessage(dialog.GetSafeHwnd(), WM_PROGRESS_WAITING, reinterpret_cast<WPARAM>(u"setup.exe"), 0);
        statuses.push_back(dialog.m_stcStatus.GetWindowText());
        headless::Key(VK_ESCAPE);
        headless::WhenIdle([&] {
            statuses.push_back(dialog.m_stcStatus.GetWindowText());
            SendMessage(dialog.GetSafeHwnd(), WM_PROGRESS_RUN, 0, 0);
            statuses.push_back(dialog.ProgramWaitedFor());
            SendMessage(dialog.GetSafeHwnd(), WM_PROGRESS_FINISH, 0, 0);
        });
    });
    EXPECT_EQ(IDOK, dialog.DoModal());
    EXPECT_EQ((std::vector<WString>{u"\u6B63\u5728\u7B49\u5F85 setup.exe \u7ED3\u675F\u2026\u2026",
                                    u"\u5B89\u88C5\u5C06\u5728 setup.exe \u7ED3\u675F\u540E\u505C\u6B62\u3002", u""}),
              statuses);
}

}  // namespace
}  // namespace halvex
