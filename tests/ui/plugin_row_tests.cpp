// The plug-in row's window on the headless backend: labels and check box, the layout
// with the cut description, the link row, tooltips, the background, the install
// button's request to the main window and the maker's page opened from the link.
#include <gtest/gtest.h>

#include <memory>
#include <optional>

#include "config/registry_records.h"
#include "platform/settings.h"
#include "res/resource.h"
#include "tests/ui/plugin_row_test_support.h"
#include "ui/activex_dlg.h"

namespace halvex {
namespace {

namespace fs = std::filesystem;
using test::PlaceRow;

constexpr COLORREF kWhite = RGB(255, 255, 255);
const WString kLongText =
    u"The document control opens, edits and saves office files inside the web client, with revisions.";

struct Entry {
    const char16_t* key = u"office";
    const char16_t* name = u"Office control";
    int install = 2;
    int update = 2;
    int type = 0;
    bool installed = false;
    const char16_t* recorded = nullptr;  // version in the registry
    const char16_t* description = u"Edits office files";
    const char16_t* language = u"zh_CN";
    bool mandatory = false;  // as SetPaths decides it for an installed, current plug-in
};

class RowWindow : public test::UiTest {
protected:
    void SetUp() override {
        ASSERT_TRUE(owner_.Open());
        ASSERT_TRUE(CRegistry::Instance()->CreateKey());
    }
    void TearDown() override { CRegistry::Destroy(); }

    // A row made as the catalogue makes it, its window created but not yet placed.
    std::unique_ptr<CActivexDlg> MakeRow(const Entry& e) {
        if (e.recorded) {
            EXPECT_TRUE(CRegistry::Instance()->WriteVersion(e.key, e.recorded));
        }
        auto row = std::make_unique<CActivexDlg>();
        row->SetLanguage(e.language);
        row->SetInfo(false, e.key, e.name, e.description, u"2.0", e.install, e.update, e.type,
                     e.installed);
        if (e.mandatory) row->mandatory = 1;
        row->SetBkColor(kWhite);
        EXPECT_TRUE(row->Create(kActivexDlgTemplate, &owner_));
        headless::RunUntilIdle();
        return row;
    }

    // Text width on the row's own device context, as the layout measures it.
    static int Width(CActivexDlg& row, WStringView text) {
        CClientDC dc(&row);
        return dc.GetTextExtent(text).cx;
    }

    // `shown` is `text` cut before the first prefix of 10 or more characters wider than
    // `limit`, with "..." appended.
    static void ExpectCutAt(CActivexDlg& row, const WString& text, const WString& shown, int limit) {
        ASSERT_GE(shown.size(), 3u);
        ASSERT_EQ(u"...", shown.substr(shown.size() - 3));
        const WString kept = shown.substr(0, shown.size() - 3);
        ASSERT_EQ(text.substr(0, kept.size()), kept);
        const std::size_t n = kept.size() + 1;
        ASSERT_GE(n, kMinCutLength);
        EXPECT_GT(Width(row, WStringView(text).substr(0, n)), limit);
        for (std::size_t m = kMinCutLength; m < n; ++m)
            EXPECT_LE(Width(row, WStringView(text).substr(0, m)), limit) << m;
    }

    test::OwnerWindow owner_;
};

TEST_F(RowWindow, LabelAndCheckBoxFollowTheRowState) {
    struct Case {
        const char* what;
        Entry entry;
        bool ticked, checkEnabled, buttonEnabled;
        WString label;
    };
    const std::vector<Case> cases{
        {"missing, install 1", {.install = 1}, true, false, true, u"安装"},
        {"missing, install 2", {.install = 2}, false, true, true, u"安装"},
        {"installed and current", {.installed = true, .recorded = u"2.0", .mandatory = true}, true, false, true, u"重装"},
        {"installed, version differs", {.installed = true, .recorded = u"1.0"}, false, true, true, u"更新"},
        {"installed quillo without language texts", {.key = u"quillo", .installed = true, .recorded = u"1.0"},
         false, true, true, u"更新"},
        {"type 1 with administrator rights", {.install = 2, .type = 1}, false, true, true, u"安装"},
    };
    for (const Case& c : cases) {
        std::unique_ptr<CActivexDlg> row = MakeRow(c.entry);
        PlaceRow(*row);
        EXPECT_EQ(u"Office control", row->m_chkSelect.GetWindowText()) << c.what;
        EXPECT_EQ(kWhite, row->m_chkSelect.m_clrBk) << c.what;
        EXPECT_EQ(c.ticked, row->IsTicked() != FALSE) << c.what;
        EXPECT_EQ(c.checkEnabled, row->m_chkSelect.m_bEnabled != FALSE) << c.what;
        EXPECT_TRUE(row->m_chkSelect.m_bDrawBox) << c.what;
        EXPECT_EQ(c.buttonEnabled, row->m_btnInstall.IsWindowEnabled() != FALSE) << c.what;
        EXPECT_EQ(c.label, row->m_btnInstall.GetWindowText()) << c.what;
        EXPECT_TRUE(row->m_btnInstall.IsWindowVisible()) << c.what;
        EXPECT_TRUE(row->m_stcDescription.IsWindowVisible()) << c.what;
        EXPECT_FALSE(row->m_lnkMaker.IsWindowVisible()) << c.what;
        EXPECT_EQ(u"Edits office files", row->m_stcDescription.GetWindowText()) << c.what;
    }
}

TEST_F(RowWindow, LabelsComeFromTheLanguageTexts) {
    test::LoadLanguage(settings_.root().path(),
                       "<install>Install</install><update>Update</update><installed>Reinstall</installed>");
    struct Case {
        Entry entry;
        WString label;
    } cases[] = {
        {{}, u"Install"},
        {{.installed = true, .recorded = u"1.0"}, u"Update"},
        {{.installed = true, .recorded = u"2.0"}, u"Reinstall"},
        // An installed instant-messaging client is labelled "installed" whatever its version.
        {{.key = u"quillo", .installed = true, .recorded = u"1.0"}, u"Reinstall"},
    };
    for (const Case& c : cases) {
        std::unique_ptr<CActivexDlg> row = MakeRow(c.entry);
        PlaceRow(*row);
        EXPECT_EQ(c.label, row->m_btnInstall.GetWindowText());
    }
}

TEST_F(RowWindow, TypeOneRowWithoutAdministratorRights) {
    test::WriteFile(settings_.root().path() / "not-a-folder", "");
    test::ScopedEnv machine("HALVEX_MACHINE_REGISTRY", (settings_.root().path() / "not-a-folder" / "m.db").string());
    CRegistry::Destroy();
    ASSERT_FALSE(HasAdminRights());
    std::unique_ptr<CActivexDlg> row = MakeRow({.install = 1, .type = 1, .description = u"Needs the key"});
    EXPECT_FALSE(row->IsTicked());
    EXPECT_FALSE(row->m_chkSelect.m_bEnabled);
    EXPECT_TRUE(row->m_chkSelect.m_bDrawBox);
    EXPECT_FALSE(row->m_btnInstall.IsWindowEnabled());
    EXPECT_EQ(u"未安装", row->m_btnInstall.GetWindowText());
    // Before the first layout both the description and the link keep their template texts.
    EXPECT_TRUE(row->m_stcDescription.GetStyle() & WS_VISIBLE);
    EXPECT_TRUE(row->m_lnkMaker.GetStyle() & WS_VISIBLE);
    EXPECT_EQ(u"Static", row->m_stcDescription.GetWindowText());
    EXPECT_EQ(u"<a>SysLink1</a>", row->m_lnkMaker.GetWindowText());
    PlaceRow(*row);
    EXPECT_EQ(u"Needs the key", row->m_stcDescription.GetWindowText());
    EXPECT_EQ(u"Needs the key", row->m_lnkMaker.GetWindowText());
    EXPECT_TRUE(row->m_btnInstall.IsWindowVisible());
    EXPECT_TRUE(headless::SaveWindowPng(*row, Screenshot("row_type1_no_rights")));
}

TEST_F(RowWindow, LayoutPlacesTheControls) {
    std::unique_ptr<CActivexDlg> row = MakeRow({});
    PlaceRow(*row);
    const int w = 588;
    auto placeOf = [&](CWnd& control) {
        CRect rc;
        control.GetWindowRect(&rc);
        row->ScreenToClient(&rc);
        return rc;
    };
    EXPECT_EQ(CRect(5, 10, 5 + w / 3, 22), placeOf(row->m_chkSelect));
    EXPECT_EQ(CRect(15 + w / 3, 10, 15 + w / 3 + 2 * w / 3 - 80, 34), placeOf(row->m_stcDescription));
    EXPECT_EQ(CRect(15 + w / 3, 10, 15 + w / 3 + 2 * w / 3, 34), placeOf(row->m_lnkMaker));
    EXPECT_EQ(CRect(w - 65, 4, w - 5, 28), placeOf(row->m_btnInstall));

    // The row and its static controls are drawn on the row's white background.
    const Surface pixels = headless::WindowPixels(*row);
    EXPECT_EQ(kWhite, pixels.GetPixel(2, 2));
    EXPECT_EQ(kWhite, pixels.GetPixel(w / 3 + 8, 20));
    EXPECT_EQ(kWhite, pixels.GetPixel(15 + w / 3 + 2, 31));  // inside the description, below its text
    EXPECT_TRUE(pixels.SavePng(Screenshot("row_install")));
}

TEST_F(RowWindow, LongDescriptionIsCutToTheWidthLimit) {
    const int w = 588;
    // Other language codes: 2w/3 - 50; "en_": 50 pixels less.
    std::unique_ptr<CActivexDlg> zh = MakeRow({.description = kLongText.c_str()});
    std::unique_ptr<CActivexDlg> en = MakeRow({.description = kLongText.c_str(), .language = u"en_"});
    std::unique_ptr<CActivexDlg> enUs = MakeRow({.description = kLongText.c_str(), .language = u"en_US"});
    PlaceRow(*zh);
    PlaceRow(*en, 83);
    PlaceRow(*enUs, 117);
    const WString zhText = zh->m_stcDescription.GetWindowText();
    const WString enText = en->m_stcDescription.GetWindowText();
    ExpectCutAt(*zh, kLongText, zhText, 2 * w / 3 - 50);
    ExpectCutAt(*en, kLongText, enText, 2 * w / 3 - 100);
    EXPECT_LT(enText.size(), zhText.size());
    EXPECT_EQ(zhText, enUs->m_stcDescription.GetWindowText());
    // The link gets the same text; the tooltip keeps the whole description.
    EXPECT_EQ(zhText, zh->m_lnkMaker.GetWindowText());
    EXPECT_EQ(kLongText, zh->description);

    // A text that fits is shown whole.
    std::unique_ptr<CActivexDlg> fits = MakeRow({.description = u"Edits office files in place"});
    PlaceRow(*fits);
    EXPECT_EQ(u"Edits office files in place", fits->m_stcDescription.GetWindowText());
}

TEST_F(RowWindow, ShortDescriptionsOnANarrowRow) {
    // The limit is negative on a 60-pixel row: fewer than 10 characters are never cut,
    // 10 or more are cut at the first measured prefix, after 9 characters.
    struct Case {
        WString text, shown;
    } cases[] = {
        {u"Nine char", u"Nine char"},
        {u"", u""},
        {u"Ten chars!", u"Ten chars..."},
        {u"Eleven char", u"Eleven ch..."},
    };
    for (const Case& c : cases) {
        std::unique_ptr<CActivexDlg> row = MakeRow({.description = c.text.c_str()});
        PlaceRow(*row, 49, 60);
        EXPECT_EQ(c.shown, row->m_stcDescription.GetWindowText());
    }
}

// Read from the right end of the ink: three small marks on the baseline, 6 pixels apart
// (the advance of the dialog font's "."), the "..." that ends a cut text.
bool EndsWithDots(const Surface& pixels, const CRect& ink) {
    const auto inked = [&](int x, bool* high) {
        bool any = false;
        for (int y = ink.top; y < ink.bottom; ++y)
            if (pixels.GetPixel(x, y) != kWhite) {
                any = true;
                if (y < ink.bottom - 4) *high = true;
            }
        return any;
    };
    int ends[3] = {};
    int x = ink.right - 1;
    for (int& end : ends) {
        bool high = false;
        while (x >= ink.left && !inked(x, &high)) --x;
        end = x;
        while (x >= ink.left && inked(x, &high)) --x;
        if (high || end - x > 3) return false;
    }
    return ends[0] - ends[1] == 6 && ends[1] - ends[2] == 6;
}

TEST_F(RowWindow, LongDescriptionsAreDrawnOnOneLineInsideTheStatic) {
    // The cut measures in the row's device-context font, the 16-pixel system font
    // (16 pixels an ideograph, 8 a Latin letter), against 2w/3 - 50 = 342 pixels
    // ("en_": 292); the static draws in the 12-pixel dialog font and is 312 wide.
    const WString cjk40 = u"在网页中直接编辑、保存和打印办公文档，支持修订痕迹、电子签章、模板套红与格式转换";
    const WString cjk28 = u"二维码组件：在网页中生成、识别和打印各种规格的二维码图片";
    ASSERT_EQ(40u, cjk40.size());
    ASSERT_EQ(28u, cjk28.size());
    struct Case {
        const char* what;
        WString text;
        const char16_t* language;
        std::size_t kept;  // characters before the "..."
    } cases[] = {
        {"40 ideographs", cjk40, u"zh_CN", 21},  // 22 x 16 > 342
        {"28 ideographs", cjk28, u"zh_CN", 21},
        {"English, en_", kLongText, u"en_", 36},   // 37 x 8 > 292
        {"English, zh_CN", kLongText, u"zh_CN", 42},  // 43 x 8 > 342
    };
    const CRect stat(15 + 588 / 3, 10, 15 + 588 / 3 + 2 * 588 / 3 - 80, 34);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        std::unique_ptr<CActivexDlg> row = MakeRow({.description = c.text.c_str(), .language = c.language});
        PlaceRow(*row);
        EXPECT_EQ(c.text.substr(0, c.kept) + u"...", row->m_stcDescription.GetWindowText());
        const Surface pixels = headless::WindowPixels(*row);
        const CRect ink = test::InkBox(pixels, stat, kWhite);
        ASSERT_FALSE(ink.IsRectEmpty());
        // One line: everything in the first 12-pixel cell; nothing reaches the right edge.
        EXPECT_GE(ink.top, stat.top);
        EXPECT_LE(ink.bottom, stat.top + 12);
        EXPECT_LT(ink.right, stat.right - 6);
        EXPECT_TRUE(EndsWithDots(pixels, ink));
    }
    std::unique_ptr<CActivexDlg> row = MakeRow({.description = cjk40.c_str()});
    PlaceRow(*row);
    EXPECT_TRUE(headless::SaveWindowPng(*row, Screenshot("row_long_description")));
}

TEST_F(RowWindow, CheckBoxAndInstallButtonAreDrawnWhole) {
    std::unique_ptr<CActivexDlg> row = MakeRow({.name = u"Typing jpgqy 输入"});
    PlaceRow(*row);
    const Surface pixels = headless::WindowPixels(*row);

    // The name in the 12-pixel check box: its descenders are inside, pixel for pixel as
    // the same text drawn with room to spare.
    Surface free(200, 30);
    free.Fill(kWhite);
    {
        CDC dc(&free);
        dc.SelectObject(static_cast<HGDIOBJ>(row->GetFontHandle()));
        dc.SetBkMode(TRANSPARENT);
        dc.TextOut(0, 0, row->name);
    }
    const CRect whole = test::InkBox(free, CRect(0, 0, 200, 30), kWhite);
    EXPECT_GT(whole.bottom, 10);  // below the baseline: the descenders
    EXPECT_LE(whole.bottom, 12);
    const CRect caption(5 + 15, 10, 5 + 588 / 3, 22);  // right of the box
    const CRect drawn = test::InkBox(pixels, caption, kWhite);
    EXPECT_EQ(whole.Height(), drawn.Height());
    for (int y = 0; y < 12; ++y)
        for (int x = 0; x < whole.right; ++x)
            ASSERT_EQ(free.GetPixel(x, y), pixels.GetPixel(caption.left + x, caption.top + y)) << x << "," << y;

    // The 24-pixel button keeps the 26-pixel skin's top and bottom edge.
    const CRect button(588 - 65, 4, 588 - 5, 28);
    for (int x = button.left + 2; x < button.right - 2; x += 7) {
        EXPECT_EQ(RGB(182, 182, 182), pixels.GetPixel(x, button.top)) << x;
        EXPECT_EQ(RGB(182, 182, 182), pixels.GetPixel(x, button.bottom - 1)) << x;
    }
}

TEST_F(RowWindow, TooltipShowsTheWholeDescription) {
    std::unique_ptr<CActivexDlg> row = MakeRow({.description = kLongText.c_str()});
    PlaceRow(*row);
    headless::MouseMove(row->m_stcDescription, 20, 5);
    headless::RunUntilIdle();
    headless::AdvanceTime(600);
    headless::RunUntilIdle();
    const HWND tip = test::VisibleTooltip();
    ASSERT_NE(nullptr, tip);
    EXPECT_EQ(kLongText, CWnd::FromHandle(tip)->GetWindowText());

    // A tool given by a window without a control id is not answered.
    NMTTDISPINFOW info;
    info.hdr.code = TTN_NEEDTEXTW;
    info.hdr.idFrom = 0;
    row->SendMessage(WM_NOTIFY, 0, reinterpret_cast<LPARAM>(&info));
    EXPECT_EQ(nullptr, info.lpszText);
    info.hdr.idFrom = IDC_ROW_INSTALL;  // a tool given by its id
    row->SendMessage(WM_NOTIFY, IDC_ROW_INSTALL, reinterpret_cast<LPARAM>(&info));
    ASSERT_NE(nullptr, info.lpszText);
    EXPECT_EQ(kLongText, WString(info.lpszText));
}

TEST_F(RowWindow, InstallButtonAsksTheMainWindowForARun) {
    struct Case {
        const char* what;
        Entry entry;
        UINT request;
    } cases[] = {
        {"installed and current", {.installed = true, .recorded = u"2.0"}, WM_REINSTALL_ROW},
        {"installed, out of date", {.installed = true, .recorded = u"1.0"}, WM_INSTALL_ROW},
        {"not installed", {}, WM_INSTALL_ROW},
    };
    for (const Case& c : cases) {
        owner_.requests.clear();
        std::unique_ptr<CActivexDlg> row = MakeRow(c.entry);
        PlaceRow(*row);
        const CPoint centre = test::CentreOf(row->m_btnInstall);
        headless::Click(row->m_btnInstall, centre.x, centre.y);
        headless::RunUntilIdle();
        ASSERT_EQ(1u, owner_.requests.size()) << c.what;
        EXPECT_EQ(c.request, owner_.requests[0].first) << c.what;
        EXPECT_EQ(reinterpret_cast<WPARAM>(row.get()), owner_.requests[0].second) << c.what;
    }
}

class LinkRow : public RowWindow {
protected:
    LinkRow()
        : bin_(settings_.root().path() / "bin"),
          path_("PATH", bin_.string() + ":" + settings::Get("PATH").value_or("/usr/bin:/bin")),
          media_("HALVEX_MAKER_URL_MEDIA_PLAYER", "https://player.example/download"),
          reader_("HALVEX_MAKER_URL_DOCUMENT_READER", "https://reader.example/") {
        test::WriteBrowser(bin_ / "xdg-open", settings_.root().path() / "xdg-open.out");
    }

    // Clicks the row's link and returns what the browser was given.
    std::string ClickLink(CActivexDlg& row, const fs::path& out) {
        headless::Click(row.m_lnkMaker, 4, 6);
        headless::RunUntilIdle();
        if (!test::WaitForBrowser(out)) return "no browser started, or it did not end";
        std::string args = test::ReadFile(out);
        fs::remove(out);
        return args;
    }

    fs::path bin_;
    test::ScopedEnv path_;
    test::ScopedEnv media_;
    test::ScopedEnv reader_;
};

TEST_F(LinkRow, TypeTwoRowShowsALinkToTheMakersPage) {
    std::unique_ptr<CActivexDlg> row =
        MakeRow({.key = u"quicktime", .install = 1, .type = 2, .description = u"<a>Get the player</a>"});
    PlaceRow(*row);
    EXPECT_FALSE(row->m_btnInstall.IsWindowVisible());
    EXPECT_FALSE(row->m_chkSelect.m_bEnabled);
    EXPECT_FALSE(row->m_chkSelect.m_bDrawBox);
    EXPECT_FALSE(row->m_stcDescription.IsWindowVisible());
    EXPECT_TRUE(row->m_lnkMaker.IsWindowVisible());
    EXPECT_EQ(u"<a>Get the player</a>", row->m_lnkMaker.GetWindowText());
    EXPECT_TRUE(headless::SaveWindowPng(*row, Screenshot("row_type2_link")));

    // Without Internet Explorer the desktop's browser opens the page.
    const fs::path out = settings_.root().path() / "xdg-open.out";
    EXPECT_EQ("https://player.example/download\n", ClickLink(*row, out));
    std::unique_ptr<CActivexDlg> reader =
        MakeRow({.key = u"reader", .install = 1, .type = 2, .description = u"<a>Get the reader</a>"});
    PlaceRow(*reader, 83);
    EXPECT_EQ("https://reader.example/\n", ClickLink(*reader, out));
    EXPECT_TRUE(owner_.requests.empty());
}

TEST_F(LinkRow, LongLinkIsCutAndStaysInsideTheRow) {
    // The link may take 2w/3 = 392 pixels of the 16-pixel system font, "<a>" included:
    // 23 ideographs, cut before the 24th, then "...". The link control reaches past the
    // row's right edge; its text does not.
    const WString inner = u"下载并安装文档阅读器以便在网页中查看、打印和批注各种格式的电子文档与表单";
    ASSERT_EQ(36u, inner.size());
    const WString description = u"<a>" + inner + u"</a>";
    std::unique_ptr<CActivexDlg> row = MakeRow({.key = u"reader", .install = 1, .type = 2, .description = description.c_str()});
    PlaceRow(*row);
    EXPECT_EQ(u"<a>" + inner.substr(0, 23) + u"...", row->m_lnkMaker.GetWindowText());
    const Surface pixels = headless::WindowPixels(*row);
    const CRect link(15 + 588 / 3, 10, 588, 34);
    const CRect ink = test::InkBox(pixels, link, kWhite);
    ASSERT_FALSE(ink.IsRectEmpty());
    EXPECT_LE(ink.bottom, link.top + 12);  // one line, its underline inside the cell
    EXPECT_LT(ink.right, link.right - 20);
    EXPECT_EQ(RGB(0, 102, 204), pixels.GetPixel(ink.left + 1, ink.bottom - 1));  // the link's underline
    EXPECT_TRUE(headless::SaveWindowPng(*row, Screenshot("row_long_link")));

    // The cut link is still one link, all the way to its dots.
    headless::Click(row->m_lnkMaker, ink.right - link.left - 2, 6);
    headless::RunUntilIdle();
    const fs::path out = settings_.root().path() / "xdg-open.out";
    ASSERT_TRUE(test::WaitForBrowser(out));
    EXPECT_EQ("https://reader.example/\n", test::ReadFile(out));
}

TEST_F(LinkRow, LinkOpensInternetExplorerWhenItIsThere) {
    const fs::path ie = settings_.driveC() / "Program Files" / "Internet Explorer" / "iexplore.exe";
    const fs::path out = settings_.root().path() / "iexplore.out";
    test::WriteBrowser(ie, out);
    EXPECT_EQ(u"C:\\Program Files\\Internet Explorer\\iexplore.exe", CActivexDlg::BrowserPath());
    std::unique_ptr<CActivexDlg> row =
        MakeRow({.key = u"reader", .install = 1, .type = 2, .description = u"<a>Get the reader</a>"});
    PlaceRow(*row);
    EXPECT_EQ("https://reader.example/\n", ClickLink(*row, out));
    EXPECT_FALSE(fs::exists(settings_.root().path() / "xdg-open.out"));
}

}  // namespace
}  // namespace halvex
