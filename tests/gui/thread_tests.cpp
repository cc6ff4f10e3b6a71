// Messages from a worker thread into the UI thread's loops: SendMessage waits for the
// handling, in every loop the UI thread runs (a modal dialog, a message box opened
// from it, a nested modal dialog); window calls from the worker are carried over.
#include <gtest/gtest.h>

#include <atomic>
#include <condition_variable>
#include <mutex>
#include <thread>

#include "platform/gui/message_box.h"
#include "platform/gui/message_loop.h"
#include "tests/gui/test_dialog.h"
#include "tests/support/test_support.h"

// Pango matches fonts on a thread of its own and hands the result over with glib's
// futex-based locks, which ThreadSanitizer does not see: tests/tsan.supp holds those.
namespace halvex {
namespace {

using test::ControlCentre;
using test::TestDialog;

constexpr UINT kStep = WM_USER + 102;
constexpr UINT kCloseInner = WM_USER + 103;
constexpr UINT kFinish = WM_USER + 108;
constexpr int kSteps = 40;

// A flag one thread sets and another waits for.
class Signal {
public:
    void Set() {
        {
            std::lock_guard lock(mutex_);
            set_ = true;
        }
        cv_.notify_all();
    }
    void Wait() {
        std::unique_lock lock(mutex_);
        cv_.wait(lock, [&] { return set_; });
    }

private:
    std::mutex mutex_;
    std::condition_variable cv_;
    bool set_ = false;
};

// The progress dialog of a run: counts the steps the worker sends and notes where and
// in which loop each was handled.
class ProgressDialog : public TestDialog {
public:
    std::vector<int> steps;
    std::vector<bool> insideInner;
    std::vector<std::thread::id> threads;
    bool innerOpen = false;
    Signal innerShown;
    std::function<void()> openInner;

    LRESULT WindowProc(UINT message, WPARAM wParam, LPARAM lParam) override {
        switch (message) {
            case kStep:
                steps.push_back(static_cast<int>(wParam));
                insideInner.push_back(innerOpen);
                threads.push_back(std::this_thread::get_id());
                return static_cast<LRESULT>(wParam) * 2;
            case kCloseInner:
                headless::Key(VK_ESCAPE);  // to the inner window, the active one
                return 0;
            case kFinish:
                EndDialog(IDOK);
                return 0;
            default:
                return TestDialog::WindowProc(message, wParam, lParam);
        }
    }
};

// The nested modal dialog variant of the inner loop.
class InnerDialog : public TestDialog {
public:
    Signal* shown = nullptr;
    InnerDialog() : TestDialog(test::kNoDefaultId) {}
    BOOL OnInitDialog() override {
        TestDialog::OnInitDialog();
        PostMessage(WM_USER + 1);
        return TRUE;
    }
    LRESULT WindowProc(UINT message, WPARAM wParam, LPARAM lParam) override {
        if (message == WM_USER + 1) shown->Set();
        return TestDialog::WindowProc(message, wParam, lParam);
    }
};

class ThreadTest : public ::testing::TestWithParam<bool> {
protected:
    test::ScopedEnv gui_{"HALVEX_GUI", "headless"};
};

// The worker waits until the dialog has a window and the inner loop is open, then
// sends every step; the inner loop (message box or nested dialog) handles them.
TEST_P(ThreadTest, SendsFromTheWorkerAreHandledInTheInnerLoopInOrder) {
    const bool nestedDialog = GetParam();
    const std::thread::id uiThread = std::this_thread::get_id();
    ProgressDialog dlg;
    Signal windowReady;
    dlg.onInit = [&] { windowReady.Set(); };
    dlg.onCommand = [&](int id) {
        if (id != test::kGoButton) return;
        dlg.innerOpen = true;
        if (nestedDialog) {
            InnerDialog inner;
            inner.shown = &dlg.innerShown;
            EXPECT_EQ(inner.DoModal(), IDCANCEL);
        } else {
            // The box is open once its loop runs: the worker may start.
            PostMessage(nullptr, WM_NULL);
            headless::WhenIdle([&] { dlg.innerShown.Set(); });
            EXPECT_EQ(AfxMessageBox(u"msg12", MB_OK | MB_ICONWARNING), IDOK);
        }
        dlg.innerOpen = false;
    };
    headless::WhenIdle([&] {
        CPoint go = ControlCentre(dlg, test::kGoButton);
        headless::Click(dlg, go.x, go.y);
    });

    std::vector<LRESULT> results;
    std::thread worker([&] {
        windowReady.Wait();
        dlg.innerShown.Wait();
        HWND target = dlg.m_hWnd;
        for (int i = 1; i <= kSteps; ++i) results.push_back(SendMessage(target, kStep, static_cast<WPARAM>(i)));
        SendMessage(target, kCloseInner);
        SendMessage(target, kFinish);
    });
    EXPECT_EQ(dlg.DoModal(), IDOK);
    worker.join();

    ASSERT_EQ(dlg.steps.size(), static_cast<std::size_t>(kSteps));
    for (int i = 0; i < kSteps; ++i) {
        EXPECT_EQ(dlg.steps[i], i + 1);
        EXPECT_EQ(results[i], 2 * (i + 1));  // the handler's result: handled before the send returned
        EXPECT_TRUE(dlg.insideInner[i]);
        EXPECT_EQ(dlg.threads[i], uiThread);
    }
}

INSTANTIATE_TEST_SUITE_P(InnerLoops, ThreadTest, ::testing::Values(false, true),
                         [](const ::testing::TestParamInfo<bool>& info) {
                             return info.param ? "NestedDialog" : "MessageBox";
                         });

class WorkerCallTest : public ::testing::Test {
protected:
    test::ScopedEnv gui_{"HALVEX_GUI", "headless"};
};

// A static that notes on which thread its text and enabled state change.
class WatchedStatic : public CStatic {
public:
    std::vector<std::thread::id> changes;
    LRESULT WindowProc(UINT message, WPARAM wParam, LPARAM lParam) override {
        if (message == WM_SETTEXT || message == WM_ENABLE) changes.push_back(std::this_thread::get_id());
        return CStatic::WindowProc(message, wParam, lParam);
    }
};

TEST_F(WorkerCallTest, WindowCallsFromTheWorkerRunOnTheUiThread) {
    TestDialog dlg;
    WatchedStatic note;
    Signal ready;
    dlg.onInit = [&] {
        note.SubclassDlgItem(test::kNote, &dlg);
        ready.Set();
    };
    bool enabledSeen = true;
    bool visibleSeen = true;
    WString textSeen;
    std::thread worker([&] {
        ready.Wait();
        note.SetWindowText(u"from the worker");
        note.EnableWindow(FALSE);
        note.ShowWindow(SW_HIDE);
        note.Invalidate();
        enabledSeen = note.IsWindowEnabled();
        visibleSeen = note.IsWindowVisible();
        textSeen = note.GetWindowText();
        dlg.PostMessage(WM_COMMAND, MAKEWPARAM(IDOK, BN_CLICKED), 0);
    });
    EXPECT_EQ(dlg.DoModal(), IDOK);
    worker.join();
    EXPECT_EQ(textSeen, u"from the worker");
    EXPECT_FALSE(enabledSeen);
    EXPECT_FALSE(visibleSeen);
    ASSERT_EQ(note.changes.size(), 2u);
    for (auto id : note.changes) EXPECT_EQ(id, std::this_thread::get_id());
}

TEST_F(WorkerCallTest, SenderIsReleasedWhenTheWindowIsDestroyed) {
    struct Counting : CWnd {
        std::atomic<int> handled{0};
        LRESULT WindowProc(UINT message, WPARAM wParam, LPARAM lParam) override {
            if (message == WM_USER + 7) ++handled;
            return CWnd::WindowProc(message, wParam, lParam);
        }
    };
    Counting window;
    ASSERT_TRUE(window.CreateEx(0, u"Plain", u"w", WS_POPUP, CRect(0, 0, 10, 10), nullptr, 0));
    HWND handle = window.m_hWnd;
    std::atomic<bool> done{false};
    LRESULT result = -1;
    std::thread worker([&] {
        result = SendMessage(handle, WM_USER + 7, 1, 0);
        done = true;
        PostMessage(nullptr, WM_NULL);
    });
    // Destroyed before the UI thread handles anything: the send (queued or not yet
    // queued) never reaches a handler and returns 0.
    window.DestroyWindow();
    RunMessageLoop([&] { return done.load(); });
    worker.join();
    EXPECT_EQ(result, 0);
    EXPECT_EQ(window.handled.load(), 0);
}

// A send to a window that is gone returns 0 at once, also while the UI thread waits for
// the sender without running its loop (the thread is joined here).
TEST_F(WorkerCallTest, SendToAGoneWindowDoesNotWaitForTheUiThread) {
    CWnd window;
    ASSERT_TRUE(window.CreateEx(0, u"Plain", u"w", WS_POPUP, CRect(0, 0, 10, 10), nullptr, 0));
    HWND handle = window.m_hWnd;
    window.DestroyWindow();
    LRESULT sent = -1;
    BOOL posted = TRUE;
    BOOL exists = TRUE;
    std::thread worker([&] {
        sent = SendMessage(handle, WM_USER + 7, 1, 0);
        posted = PostMessage(handle, WM_USER + 7, 1, 0);
        exists = IsWindow(handle);
    });
    worker.join();
    EXPECT_EQ(sent, 0);
    EXPECT_FALSE(posted);
    EXPECT_FALSE(exists);
}

}  // namespace
}  // namespace halvex
