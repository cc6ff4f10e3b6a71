// The folder chooser: the system's own dialog (SystemFolderChooser) when the windows
// are on a screen and it can be started, otherwise a dialog of this layer.
#include "platform/gui/folder_chooser.h"

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <vector>

#include "platform/gui/backend.h"
#include "platform/gui/controls.h"
#include "platform/gui/dialog.h"
#include "platform/gui/message_loop.h"
#include "platform/gui/window_tree.h"
#include "platform/path.h"

namespace halvex {

namespace {

namespace fs = std::filesystem;

// ---- our own dialog ------------------------------------------------------------------

// A path as the dialog shows it, from its UTF-8 form (a Windows path's wide native form
// would go through the ANSI code page as a narrow string).
WString Shown(const fs::path& path) {
    const std::u8string utf8 = path.u8string();
    return Utf8ToUtf16(std::string_view(reinterpret_cast<const char*>(utf8.data()), utf8.size()));
}

constexpr int kRows = 10;
constexpr int kUp = 10;
constexpr int kPrevious = 11;
constexpr int kNext = 12;
// Rows take the ids 100 to 109, which must stay clear of the three ids above and of IDOK and
// IDCANCEL.
constexpr int kFirstRow = 100;

// Walks the folders with a page of buttons, one for each subfolder. There is no separate
// selection: clicking a row enters that folder, and OK accepts the folder currently open.
class CFolderChooserDlg : public CDialog {
public:
    CFolderChooserDlg(CWnd* owner, WStringView prompt, fs::path start)
        : CDialog(&PlainPopupTemplate(), owner), prompt_(prompt), folder_(std::move(start)) {}

    fs::path Folder() const { return folder_; }

    BOOL OnInitDialog() override {
        CDialog::OnInitDialog();
        SetWindowText(prompt_);
        // The height is 96 + 240 + 40 = 376. SWP_NOMOVE keeps the position, so DoModal still sees
        // a dialog that was not moved and centres it.
        SetWindowPos(nullptr, 0, 0, 380, 96 + kRows * 24 + 40, SWP_NOMOVE | SWP_NOZORDER);
        HFONT font = GetFontHandle();
        Make(prompt_static_, u"Static", prompt_, WS_CHILD | WS_VISIBLE, CRect(12, 10, 368, 26), 0xFFFF, font);
        Make(path_, u"Static", u"", WS_CHILD | WS_VISIBLE | 0x80, CRect(12, 32, 300, 48), 0xFFFF, font);
        Make(up_, u"Button", u"\u4E0A\u4E00\u7EA7", WS_CHILD | WS_VISIBLE | WS_TABSTOP, CRect(304, 28, 368, 52), kUp, font);
        // Rows start without WS_VISIBLE; Refresh shows just those that have a folder to name.
        for (int i = 0; i < kRows; ++i)
            Make(rows_[i], u"Button", u"", WS_CHILD | WS_TABSTOP, CRect(12, 60 + 24 * i, 368, 82 + 24 * i), kFirstRow + i, font);
        const int bottom = 96 + kRows * 24;
        Make(previous_, u"Button", u"<", WS_CHILD | WS_VISIBLE | WS_TABSTOP, CRect(12, bottom - 30, 44, bottom - 6), kPrevious, font);
        Make(next_, u"Button", u">", WS_CHILD | WS_VISIBLE | WS_TABSTOP, CRect(48, bottom - 30, 80, bottom - 6), kNext, font);
        Make(ok_, u"Button", u"\u786E\u5B9A", WS_CHILD | WS_VISIBLE | WS_TABSTOP | BS_DEFPUSHBUTTON,
             CRect(212, bottom + 4, 286, bottom + 28), IDOK, font);
        Make(cancel_, u"Button", u"\u53D6\u6D88", WS_CHILD | WS_VISIBLE | WS_TABSTOP, CRect(294, bottom + 4, 368, bottom + 28),
             IDCANCEL, font);
        Refresh();
        // Refresh has already put the focus on OK; TRUE would let the dialog give it to the first
        // tab stop instead.
        return FALSE;
    }

protected:
    BOOL OnCommand(WPARAM wParam, LPARAM lParam) override {
        const int id = static_cast<int>(LOWORD(wParam));
        if (HIWORD(wParam) == BN_CLICKED) {
            // A root such as "/" is its own parent and still has a parent path, so the comparison
            // with root_path is what stops the climb.
            if (id == kUp && folder_.has_parent_path() && folder_ != folder_.root_path()) {
                folder_ = folder_.parent_path();
                page_ = 0;
                Refresh();
                return TRUE;
            }
            if (id == kPrevious && page_ > 0) {
                --page_;
                Refresh();
                return TRUE;
            }
            // With 23 entries, pages 0 and 1 can advance (10 and 20 are below 23) but page 2
            // cannot, as 30 is not.
            if (id == kNext && (page_ + 1) * kRows < static_cast<int>(entries_.size())) {
                ++page_;
                Refresh();
                return TRUE;
            }
            const int row = id - kFirstRow;
            if (row >= 0 && row < kRows) {
                // The same sum as in Refresh, so a click finds the name its button shows: row 3 on
                // page 2 is entry 23.
                const std::size_t index = static_cast<std::size_t>(page_ * kRows + row);
                if (index < entries_.size()) {
                    folder_ /= entries_[index];
                    page_ = 0;
                    Refresh();
                }
                return TRUE;
            }
        }
        // OK and Cancel arrive here, and the base class ends the dialog with their ids; folder_
        // keeps its value for Folder().
        return CDialog::OnCommand(wParam, lParam);
    }

private:
    void Make(CWnd& control, WStringView cls, WStringView text, DWORD style, const CRect& rect, int id, HFONT font) {
        control.CreateEx(0, cls, text, style, rect, this, static_cast<UINT>(id));
        control.SetFont(font);
    }

    // Rereads folder_ and redraws the current page. Callers set folder_ and page_ first.
    void Refresh() {
        entries_.clear();
        std::error_code error;
        // The error_code overloads keep a folder that cannot be read from throwing; the list is
        // then empty or stops at what was read so far.
        for (fs::directory_iterator it(folder_, fs::directory_options::skip_permission_denied, error), end;
             !error && it != end; it.increment(error)) {
            // A separate error code, so that one entry whose type cannot be read is left out
            // without ending the loop.
            std::error_code kind;
            fs::path name = it->path().filename();
            if (!name.empty() && name.native()[0] != '.' && it->is_directory(kind)) entries_.push_back(std::move(name));
        }
        // Directory order is unspecified, so paging needs a sort. It compares the raw names, which
        // puts "Zoo" before "abc".
        std::sort(entries_.begin(), entries_.end());
        path_.SetWindowText(Shown(folder_));
        for (int i = 0; i < kRows; ++i) {
            const std::size_t index = static_cast<std::size_t>(page_ * kRows + i);
            if (index < entries_.size()) {
                rows_[i].SetWindowText(Shown(entries_[index]));
                rows_[i].ShowWindow(SW_SHOW);
            } else {
                rows_[i].ShowWindow(SW_HIDE);
            }
        }
        // The button just clicked may now be hidden, so the focus moves to one that stays. Enter
        // then accepts the folder shown.
        ok_.SetFocus();
    }

    WString prompt_;
    // The folder being listed, and also the answer when the dialog ends with IDOK.
    fs::path folder_;
    // Bare names without their parent, which is why OnCommand appends one to folder_ to enter it.
    std::vector<fs::path> entries_;
    // Counted from zero; it goes back to 0 whenever folder_ changes, because the new folder may
    // have fewer pages.
    int page_ = 0;
    CStatic prompt_static_;
    CStatic path_;
    CButton up_;
    CButton rows_[kRows];
    CButton previous_;
    CButton next_;
    CButton ok_;
    CButton cancel_;
};

}  // namespace

std::optional<WString> BrowseForFolder(HWND owner, WStringView prompt, const std::string& startFolder) {
    if (!InitWindowSystem()) return std::nullopt;
    CWnd* ownerWnd = CWnd::FromHandle(owner);
    if (std::string(GetBackend()->Name()) != "headless") {
        HWND disabled = owner ? owner : (wintree::ActiveTop() ? wintree::ActiveTop()->hwnd : nullptr);
        // A window that was disabled beforehand, for instance by an outer modal dialog, must stay
        // disabled afterwards.
        const bool reenable = disabled && IsWindowEnabled(disabled);
        if (reenable) EnableWindow(disabled, FALSE);
        bool ran = false;
        std::optional<WString> chosen = SystemFolderChooser(disabled, prompt, startFolder, &ran);
        // Enabled again before the result is examined, so the fallback's DoModal starts with the
        // owner in its former state.
        if (reenable) EnableWindow(disabled, TRUE);
        // An empty result with ran set means the user cancelled, so no second dialog may open.
        if (ran) return chosen;
    }
    fs::path start = startFolder;
    if (start.empty()) {
        const char* home = std::getenv("HOME");
        start = home && *home ? home : "/";
    }
    std::error_code error;
    // A start folder that is missing, unreadable or a plain file falls back to the root.
    if (!fs::is_directory(start, error)) start = "/";
    CFolderChooserDlg dialog(ownerWnd, prompt, start);
    // This also covers -1, when the dialog could not be made.
    if (dialog.DoModal() != IDOK) return std::nullopt;
    return WindowsPathOf(dialog.Folder());
}

}  // namespace halvex
