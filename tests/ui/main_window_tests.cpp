// The main window on the headless backend: its size and layout for the number of rows,
// the grid, the texts, the rights message, dragging by the title band, select all, rows
// with long descriptions, and the demo catalogue's link row.
#include <gtest/gtest.h>

#include "platform/registry.h"
#include "platform/settings.h"
#include "tests/ui/main_window_test_support.h"
#include "tests/ui/plugin_row_test_support.h"

namespace halvex {
namespace {

using test::CatalogueEntry;
using test::DialogItemText;
using test::PlaceIn;

constexpr COLORREF kGrid = RGB(210, 210, 210);
constexpr COLORREF kBackground = RGB(237, 237, 237);
constexpr COLORREF kWhite = RGB(255, 255, 255);

std::vector<CatalogueEntry> Rows(int must, int select) {
    std::vector<CatalogueEntry> entries;
    for (int i = 0; i < must; ++i) entries.push_back({.key = "m" + std::to_string(i), .install = 1, .update = 1});
    for (int i = 0; i < select; ++i) entries.push_back({.key = "s" + std::to_string(i)});
    return entries;
}

class MainWindow : public test::MainWindowTest {};

TEST_F(MainWindow, SizeFollowsTheNumberOfRows) {
    struct Case {
        int must, select;
        int height;
    };
    // More than 12 rows: the window stays at the height of 12.
    for (const Case c : {Case{0, 0, 108}, Case{3, 2, 278}, Case{7, 5, 516}, Case{8, 5, 516}, Case{10, 20, 516}}) {
        SCOPED_TRACE(testing::Message() << c.must << " + " << c.select << " rows");
        WriteCatalogue(Rows(c.must, c.select));
        CHalvexUpdateDlg dlg;
        Launch(dlg);
        RunModal(dlg, [&] {
            CRect window;
            dlg.GetWindowRect(&window);
            const CSize expected(600, c.height);
            EXPECT_EQ(expected, window.Size());
            EXPECT_EQ(static_cast<std::size_t>(c.must), dlg.mustRows.size());
            EXPECT_EQ(static_cast<std::size_t>(c.select), dlg.selectRows.size());
            // Centred on the screen.
            EXPECT_EQ((GetSystemMetrics(SM_CXSCREEN) - expected.cx) / 2, window.left);
            EXPECT_EQ((GetSystemMetrics(SM_CYSCREEN) - expected.cy) / 2, window.top);
            // The scroll bar shows only when the rows do not fit.
            if (c.must + c.select <= 12) EXPECT_EQ(CRect(0, 0, 0, 0), PlaceIn(dlg, dlg.m_scrollBar));
            else EXPECT_EQ(CRect(580, 29, 595, 476), PlaceIn(dlg, dlg.m_scrollBar));
            dlg.EndDialog(IDCANCEL);
        });
    }
}

TEST_F(MainWindow, LayoutAndGridOfThreeCompulsoryAndTwoOptionalRows) {
    WriteCatalogue(Rows(3, 2));
    CHalvexUpdateDlg dlg;
    Launch(dlg);
    RunModal(dlg, [&] {
        EXPECT_EQ(kMainWindowText, dlg.GetWindowText());
        CRect client;
        dlg.GetClientRect(&client);
        ASSERT_EQ(CRect(0, 0, 600, 278), client);

        // Rows of 588 x 32 on a 34-pixel pitch below their header strips.
        const int rowTops[] = {49, 83, 117, 171, 205};
        int i = 0;
        for (const RowList* rows : {&dlg.mustRows, &dlg.selectRows})
            for (const auto& row : *rows) {
                EXPECT_EQ(CRect(6, rowTops[i], 594, rowTops[i] + 32), PlaceIn(dlg, *row)) << "row " << i;
                EXPECT_TRUE(row->IsWindowVisible());
                ++i;
            }
        EXPECT_EQ(CRect(5, 28, 595, 48), PlaceIn(dlg, *dlg.m_pMustTitle));
        EXPECT_EQ(CRect(5, 150, 595, 170), PlaceIn(dlg, *dlg.m_pSelectTitle));
        EXPECT_EQ(kGrid, dlg.m_pMustTitle->m_clrBk);

        // The controls of the bottom and the title band.
        EXPECT_EQ(CRect(11, 253, 111, 265), PlaceIn(dlg, dlg.m_chkSelectAll));
        EXPECT_EQ(CRect(400, 245, 520, 271), PlaceIn(dlg, dlg.m_btnStart));
        EXPECT_EQ(CRect(530, 245, 595, 271), PlaceIn(dlg, dlg.m_btnCancel));
        EXPECT_EQ(CRect(575, 5, 591, 21), PlaceIn(dlg, dlg.m_btnClose));
        EXPECT_EQ(IDB_CLOSE, dlg.m_btnClose.m_nBitmapId);
        EXPECT_FALSE(dlg.m_btnMinimize.IsWindowVisible());
        EXPECT_EQ(CRect(70, 10, 220, 28), PlaceIn(dlg, dlg.m_stcTitle));
        EXPECT_EQ(CRect(0, 0, 0, 0), PlaceIn(dlg, dlg.m_scrollBar));
        // No "title.bmp" in the folder: no picture.
        EXPECT_EQ(nullptr, dlg.m_stcPicture.GetBitmap());

        // The grid: horizontal lines between the rows, vertical lines down to the last one.
        const Surface pixels = headless::WindowPixels(dlg);
        for (int y : {28, 48, 82, 116, 150, 170, 204, 238}) EXPECT_EQ(kGrid, pixels.GetPixel(380, y)) << "y " << y;
        for (int y : {81, 115, 149, 203, 237}) EXPECT_EQ(kBackground, pixels.GetPixel(380, y)) << "y " << y;
        EXPECT_EQ(kWhite, pixels.GetPixel(380, 60));
        for (int y : {81, 203, 237}) {
            EXPECT_EQ(kGrid, pixels.GetPixel(5, y)) << "y " << y;
            EXPECT_EQ(kGrid, pixels.GetPixel(595, y)) << "y " << y;
            EXPECT_EQ(kBackground, pixels.GetPixel(594, y)) << "y " << y;
        }
        EXPECT_EQ(kBackground, pixels.GetPixel(595, 238));  // the lines end before their last point
        EXPECT_EQ(kBackground, pixels.GetPixel(5, 239));
        // The frame.
        EXPECT_EQ(kGrid, pixels.GetPixel(0, 100));
        EXPECT_EQ(kGrid, pixels.GetPixel(599, 100));
        EXPECT_EQ(kGrid, pixels.GetPixel(300, 0));
        EXPECT_EQ(kGrid, pixels.GetPixel(300, 277));
        EXPECT_EQ(kBackground, pixels.GetPixel(300, 276));
        EXPECT_TRUE(headless::SaveWindowPng(dlg, Screenshot("main_window_3_2")));
        dlg.EndDialog(IDCANCEL);
    });
}

// The rows of a window with more than 12 scroll inside the table: with the scroll bar's
// arrow, a drag of its thumb, the wheel and the keys. A row cut by the table's edge shows
// only its part inside, and takes clicks there only.
TEST_F(MainWindow, MoreThanTwelveRowsScrollInsideTheTable) {
    for (const auto& [must, select] : {std::pair{8, 5}, std::pair{10, 20}}) {
        SCOPED_TRACE(testing::Message() << must << " + " << select << " rows");
        const int n = must + select;
        WriteCatalogue(Rows(must, select));
        CHalvexUpdateDlg dlg;
        Launch(dlg);
        RunModal(dlg, [&, must = must, select = select] {
            std::vector<CActivexDlg*> rows;
            for (const RowList* list : {&dlg.mustRows, &dlg.selectRows})
                for (const auto& row : *list) rows.push_back(row.get());
            auto shown = [&] {
                int count = 0;
                for (CActivexDlg* row : rows) count += row->IsWindowVisible() ? 1 : 0;
                return count;
            };
            auto key = [](UINT vk) {
                headless::Key(vk);
                headless::RunUntilIdle();
            };
            CMyScrollBar& bar = dlg.m_scrollBar;
            EXPECT_EQ(n, bar.m_nRange);
            EXPECT_EQ(12u, bar.m_nPage);
            EXPECT_EQ(0, bar.m_nPos);
            EXPECT_EQ(12, shown());  // rows 0 to 11, whole
            EXPECT_EQ(CRect(6, 49, 579, 81), PlaceIn(dlg, *rows[0]));
            EXPECT_FALSE(rows[12]->IsWindowVisible());
            EXPECT_TRUE(headless::SaveWindowPng(dlg, Screenshot("main_window_" + std::to_string(n) + "_rows")));

            // The down arrow: one row; the first row is cut by the table's top.
            CRect barRect;
            bar.GetClientRect(&barRect);
            headless::Click(bar, 7, barRect.bottom - 7);
            headless::RunUntilIdle();
            EXPECT_EQ(1, dlg.m_nFirstRow);
            EXPECT_EQ(1, bar.m_nPos);
            EXPECT_EQ(CRect(6, 15, 579, 47), PlaceIn(dlg, *rows[0]));
            EXPECT_TRUE(rows[0]->IsWindowVisible());
            const Surface pixels = headless::WindowPixels(dlg);
            EXPECT_EQ(kBackground, pixels.GetPixel(300, 20));  // the title band, not the row
            EXPECT_EQ(kWhite, pixels.GetPixel(300, 40));
            EXPECT_EQ(kGrid, pixels.GetPixel(300, 476));       // the table's bottom line
            EXPECT_EQ(kBackground, pixels.GetPixel(300, 478));
            // A click above the table's top is the title band's, not the cut row's.
            const BOOL ticked = rows[0]->IsTicked();
            headless::Click(dlg, 12, 20);
            headless::RunUntilIdle();
            EXPECT_EQ(ticked, rows[0]->IsTicked());

            // The wheel: three rows a notch, towards the user down.
            wintree::QueueInput({.kind = InputEvent::Kind::Wheel, .top = dlg.m_hWnd, .x = 300, .y = 200, .wheel = -1});
            headless::RunUntilIdle();
            EXPECT_EQ(std::min(4, n - 12), dlg.m_nFirstRow);
            wintree::QueueInput({.kind = InputEvent::Kind::Wheel, .top = dlg.m_hWnd, .x = 300, .y = 200, .wheel = 1});
            headless::RunUntilIdle();
            EXPECT_EQ(std::max(std::min(4, n - 12) - 3, 0), dlg.m_nFirstRow);

            // The keys: End shows the last row whole at the table's bottom, Page Up a page
            // back, Home the top.
            key(VK_END);
            EXPECT_EQ(n - 12, dlg.m_nFirstRow);
            EXPECT_EQ(n - 12, bar.m_nPos);
            EXPECT_EQ(CRect(6, 443, 579, 475), PlaceIn(dlg, *rows.back()));
            for (int i = n - 12; i < n; ++i) EXPECT_TRUE(rows[static_cast<std::size_t>(i)]->IsWindowVisible()) << i;
            // The last row takes a click on its check box.
            ASSERT_TRUE(rows.back()->m_chkSelect.m_bEnabled);
            const BOOL lastTicked = rows.back()->IsTicked();
            ClickNow(rows.back()->m_chkSelect);
            EXPECT_NE(lastTicked, rows.back()->IsTicked());
            key(VK_PRIOR);
            EXPECT_EQ(std::max(n - 24, 0), dlg.m_nFirstRow);
            key(VK_HOME);
            EXPECT_EQ(0, dlg.m_nFirstRow);
            key(VK_DOWN);
            EXPECT_EQ(1, dlg.m_nFirstRow);
            key(VK_UP);
            EXPECT_EQ(0, dlg.m_nFirstRow);

            // A drag of the thumb moves the rows with it.
            const int thumb = bar.m_nThumbTop + 5;
            headless::MousePress(bar, 5, thumb);
            headless::MouseMove(bar, 5, thumb + 100);
            headless::MouseRelease(bar, 5, thumb + 100);
            headless::RunUntilIdle();
            EXPECT_GT(dlg.m_nFirstRow, 0);
            EXPECT_EQ(bar.m_nPos, dlg.m_nFirstRow);
            EXPECT_EQ(must, static_cast<int>(dlg.mustRows.size()));
            EXPECT_EQ(select, static_cast<int>(dlg.selectRows.size()));
            dlg.EndDialog(IDCANCEL);
        });
    }
}

TEST_F(MainWindow, TextsFromTheLanguageTableAndTheMarkerKey) {
    WriteCatalogue(Rows(1, 1));
    CHalvexUpdateDlg dlg;
    Launch(dlg);
    RunModal(dlg, [&] {
        EXPECT_EQ(u"Start", dlg.m_btnStart.GetWindowText());
        EXPECT_EQ(u"Close", dlg.m_btnCancel.GetWindowText());
        EXPECT_EQ(u"All", dlg.m_chkSelectAll.GetWindowText());
        EXPECT_EQ(u"Plug-in installer", dlg.m_stcTitle.GetWindowText());
        EXPECT_EQ(u"Required", dlg.m_pMustTitle->m_strTitle);
        EXPECT_EQ(u"Optional", dlg.m_pSelectTitle->m_strTitle);

        // The volatile marker with exactly the six bytes of "123".
        RegistryKey key = nullptr;
        ASSERT_EQ(kErrorSuccess,
                  RegistryOpenKey(RegistryRootKey(RegistryRoot::LocalMachine), kMarkerRegistryKey, kKeyRead, &key));
        uint32_t type = 0;
        char16_t data[8] = {};
        uint32_t bytes = sizeof data;
        EXPECT_EQ(kErrorSuccess, RegistryQueryValue(key, kVersionValue, &type, data, &bytes));
        EXPECT_EQ(kRegSz, type);
        EXPECT_EQ(6u, bytes);
        EXPECT_EQ(u"123", WString(data, 3));
        RegistryCloseKey(key);
        headless::Key(VK_ESCAPE);
    });
}

// A missing language file or a catalogue that does not parse: the keyed error, and the
// window stays usable and closes with Escape.
TEST_F(MainWindow, BadLanguageFileOrCatalogueGivesItsErrorAndTheWindowStillWorks) {
    struct Case {
        const char* name;
        bool languageMissing;
        const char* catalogue;
        const char16_t* header;  // of the error message
        const char16_t* start;   // the start button's text afterwards
    };
    const Case cases[] = {
        {"language file missing", true, nullptr, u"errormsg2", u"\u66F4\u65B0\u5168\u90E8\u5DF2\u9009\u63D2\u4EF6"},
        {"catalogue does not parse", false, "<language><zh_CN>", u"Error", u"Start"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        if (c.languageMissing) std::filesystem::remove(root_ / "app" / "language.xml");
        else test::WriteFile(root_ / "app" / "language.xml", test::kLanguageXml);
        if (c.catalogue) test::WriteFile(root_ / "app" / "action.xml", c.catalogue);
        else WriteCatalogue(Rows(1, 0));
        WString header, body;
        headless::WhenIdle([&] {
            header = DialogItemText(test::ActiveWindow(), IDC_MSG_HEADER);
            body = DialogItemText(test::ActiveWindow(), IDC_MSG_BODY);
            headless::Key(VK_RETURN);
        });
        CHalvexUpdateDlg dlg;
        Launch(dlg);
        bool checked = false;
        WString mustTitle;
        RunModal(dlg, [&] {
            checked = true;
            mustTitle = dlg.m_pMustTitle->m_strTitle;
            EXPECT_EQ(dlg.GetSafeHwnd(), test::ActiveWindow());
            EXPECT_EQ(c.start, dlg.m_btnStart.GetWindowText());
            CRect window;
            dlg.GetWindowRect(&window);
            EXPECT_EQ(c.catalogue ? 108 : MainWindowHeight(1), window.Height());
            headless::Key(VK_ESCAPE);
        });
        EXPECT_TRUE(checked);
        EXPECT_EQ(c.header, header);
        if (c.languageMissing) {
            EXPECT_EQ(kNoLanguageErrorBody, body);
            EXPECT_EQ(u"\u5FC5\u987B\u5B89\u88C5\u548C\u66F4\u65B0\u7684\u63D2\u4EF6", mustTitle);
        }
    }
}

// Without administrator rights: the rights message, then the same size and texts as for
// everyone else; only the marker key is missing.
TEST_F(MainWindow, UserWithoutRightsGetsTheMessageAndAFullWindow) {
    test::ScopedEnv machine("HALVEX_MACHINE_REGISTRY", (root_ / "not-a-folder" / "m.db").string());
    test::WriteFile(root_ / "not-a-folder", "a file");
    ASSERT_FALSE(HasAdminRights());
    WriteCatalogue(Rows(2, 1));
    WString header, body;
    headless::WhenIdle([&] {
        header = DialogItemText(test::ActiveWindow(), IDC_MSG_HEADER);
        body = DialogItemText(test::ActiveWindow(), IDC_MSG_BODY);
        headless::Key(VK_RETURN);
    });
    CHalvexUpdateDlg dlg;
    Launch(dlg);
    RunModal(dlg, [&] {
        CRect window;
        dlg.GetWindowRect(&window);
        EXPECT_EQ(CSize(600, MainWindowHeight(3)), window.Size());
        EXPECT_EQ(u"Start", dlg.m_btnStart.GetWindowText());
        EXPECT_EQ(u"Plug-in installer", dlg.m_stcTitle.GetWindowText());
        EXPECT_TRUE(dlg.selectRows[0]->IsWindowVisible());
        headless::Key(VK_ESCAPE);
    });
    EXPECT_EQ(u"Note", header);
    EXPECT_EQ(u"No administrator rights", body);
}

TEST_F(MainWindow, DraggedByTheTitleBandWithTheLeftButtonOnly) {
    WriteCatalogue(Rows(1, 1));
    CHalvexUpdateDlg dlg;
    Launch(dlg);
    RunModal(dlg, [&] {
        CRect before;
        dlg.GetWindowRect(&before);
        auto moved = [&] {
            CRect now;
            dlg.GetWindowRect(&now);
            return CPoint(now.left - before.left, now.top - before.top);
        };
        // Outside the band (left of the header strip) nothing moves.
        headless::MousePress(dlg, 2, 40);
        headless::MouseMove(dlg, 3, 45);
        headless::MouseRelease(dlg, 3, 45);
        headless::RunUntilIdle();
        EXPECT_EQ(CPoint(0, 0), dlg.m_ptAnchor);
        EXPECT_EQ(CPoint(0, 0), moved());
        // In the band: the window follows the pointer.
        headless::MousePress(dlg, 300, 15);
        headless::MouseMove(dlg, 330, 20);
        headless::RunUntilIdle();
        EXPECT_EQ(CPoint(300, 15), dlg.m_ptAnchor);
        EXPECT_EQ(CPoint(30, 5), moved());
        // With the Control key held neither the move nor the press counts.
        headless::MousePress(dlg, 320, 18, true);
        headless::RunUntilIdle();
        EXPECT_EQ(CPoint(300, 15), dlg.m_ptAnchor);
        EXPECT_EQ(CPoint(30, 5), moved());
        headless::MouseRelease(dlg, 300, 15);
        headless::RunUntilIdle();
        EXPECT_EQ(CPoint(30, 5), moved());
        // With the right or the middle button held too it does not.
        for (int other : {3, 2}) {
            CPoint at(310, 15);
            dlg.ClientToScreen(&at);
            auto mouse = [&](InputEvent::Kind kind, int button, int dx) {
                wintree::QueueInput({.kind = kind, .x = at.x + dx, .y = at.y, .button = button});
            };
            mouse(InputEvent::Kind::ButtonDown, other, 0);
            mouse(InputEvent::Kind::ButtonDown, 1, 0);
            mouse(InputEvent::Kind::MouseMove, 1, 20);
            mouse(InputEvent::Kind::ButtonUp, 1, 20);
            mouse(InputEvent::Kind::ButtonUp, other, 20);
            headless::RunUntilIdle();
            EXPECT_EQ(CPoint(30, 5), moved()) << other;
        }
        CRect after;
        dlg.GetWindowRect(&after);
        EXPECT_EQ(before.Size(), after.Size());
        dlg.EndDialog(IDCANCEL);
    });
}

TEST_F(MainWindow, SelectAllLeavesDisabledRowsAsTheyAre) {
    WriteCatalogue(Rows(1, 3));
    CHalvexUpdateDlg dlg;
    Launch(dlg);
    RunModal(dlg, [&] {
        CActivexDlg& compulsory = *dlg.mustRows[0];
        ASSERT_TRUE(compulsory.IsTicked());  // ticked and fixed
        ASSERT_FALSE(compulsory.m_chkSelect.m_bEnabled);
        dlg.selectRows[1]->m_chkSelect.SetEnable(FALSE, TRUE);

        ClickNow(dlg.m_chkSelectAll);
        ASSERT_TRUE(dlg.m_chkSelectAll.m_bTicked);
        EXPECT_TRUE(dlg.selectRows[0]->IsTicked());
        EXPECT_FALSE(dlg.selectRows[1]->IsTicked());
        EXPECT_TRUE(dlg.selectRows[2]->IsTicked());
        int tasks = -1;
        EXPECT_EQ(3, dlg.CountSelected(tasks));  // the compulsory row and two optional ones
        EXPECT_EQ(0, tasks);                     // no engines without an install root

        ClickNow(dlg.m_chkSelectAll);
        EXPECT_FALSE(dlg.selectRows[0]->IsTicked());
        EXPECT_FALSE(dlg.selectRows[2]->IsTicked());
        EXPECT_TRUE(compulsory.IsTicked());
        EXPECT_EQ(1, dlg.CountSelected(tasks));
        ClickNow(dlg.m_btnClose);
    });
    EXPECT_TRUE(dlg.mustRows.empty());  // the rows go with the window
}

// The demo's texts and title picture beside the catalogue, as scripts/demo.sh has them.
class DemoFiles : public MainWindow {
protected:
    DemoFiles() {
        for (const char* file : {"language.xml", "title.bmp"})
            std::filesystem::copy_file(std::filesystem::path(HALVEX_DEMO_DIR) / file, root_ / "app" / file,
                                       std::filesystem::copy_options::overwrite_existing);
    }
};

TEST_F(DemoFiles, LongDescriptionsAreCutToOneLineInsideTheirRows) {
    WriteCatalogue({
        {.key = "office", .install = 1, .update = 1, .type = 2, .name = "文档控件",
         .description = "&lt;a&gt;下载并安装文档阅读器以便在网页中查看、打印和批注各种格式的电子文档与表单&lt;/a&gt;"},
        {.key = "identifydog", .install = 1, .update = 1, .name = "身份认证锁驱动",
         .description = "在网页中直接编辑、保存和打印办公文档，支持修订痕迹、电子签章、模板套红与格式转换"},
        {.key = "erweima", .name = "二维码组件", .description = "二维码组件：在网页中生成、识别和打印各种规格的二维码图片"},
        {.key = "wizard", .name = "Setup wizard",
         .description = "The setup wizard checks the browser settings, the trusted sites and the plug-in folders"},
        {.key = "quillo", .name = "即时通讯客户端", .description = "即时通讯客户端"},
    });
    CHalvexUpdateDlg dlg;
    Launch(dlg);
    RunModal(dlg, [&] {
        const Surface pixels = headless::WindowPixels(dlg);
        for (const RowList* rows : {&dlg.mustRows, &dlg.selectRows})
            for (const auto& row : *rows) {
                SCOPED_TRACE(Utf16ToUtf8(row->abbreviation));
                const bool link = row->type == 2;
                const CWnd& text = link ? static_cast<const CWnd&>(row->m_lnkMaker) : row->m_stcDescription;
                const WString shown = text.GetWindowText();
                EXPECT_EQ(row->abbreviation != u"quillo", shown.ends_with(u"..."));
                // Drawn on one line, inside the static (the link: inside the row).
                const CRect rowRect = PlaceIn(dlg, *row);
                const CRect area = PlaceIn(dlg, text) & rowRect;
                const CRect ink = test::InkBox(pixels, area, kWhite);
                ASSERT_FALSE(ink.IsRectEmpty());
                EXPECT_LE(ink.bottom, area.top + 12);
                EXPECT_LT(ink.right, area.right - 6);
            }
        EXPECT_TRUE(pixels.SavePng(Screenshot("main_window_long_descriptions")));
        dlg.EndDialog(IDCANCEL);
    });
}

TEST_F(DemoFiles, TheDemoLinkRowOpensTheMakersPage) {
    std::filesystem::copy_file(std::filesystem::path(HALVEX_DEMO_DIR) / "action.xml", root_ / "app" / "action.xml",
                               std::filesystem::copy_options::overwrite_existing);
    const std::filesystem::path bin = root_ / "bin";
    const std::filesystem::path out = root_ / "browser.out";
    test::WriteBrowser(bin / "xdg-open", out);
    test::ScopedEnv path("PATH", bin.string() + ":" + settings::Get("PATH").value_or("/usr/bin:/bin"));
    test::ScopedEnv reader("HALVEX_MAKER_URL_DOCUMENT_READER", "https://reader.example/");
    CHalvexUpdateDlg dlg;
    Launch(dlg);
    RunModal(dlg, [&] {
        CActivexDlg* office = nullptr;
        for (const auto& row : dlg.mustRows)
            if (row->abbreviation == u"office") office = row.get();
        ASSERT_NE(nullptr, office);
        ASSERT_TRUE(office->m_lnkMaker.IsWindowVisible());
        EXPECT_EQ(u"<a>在网页中编辑办公文档</a>", office->m_lnkMaker.GetWindowText());
        headless::Click(office->m_lnkMaker, 10, 6);
        headless::RunUntilIdle();
        EXPECT_TRUE(test::WaitForBrowser(out));
        EXPECT_EQ("https://reader.example/\n", test::ReadFile(out));
        dlg.EndDialog(IDCANCEL);
    });
}

}  // namespace
}  // namespace halvex
