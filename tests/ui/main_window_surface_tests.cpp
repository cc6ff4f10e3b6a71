// The main window's surface, the same in both forms wherever its pixels do not depend on
// the font engine: every form writes its surface of one fixed window as a binary PPM, and
// the Windows form compares its own with the Linux form's, pixel for pixel, outside the
// controls that draw text.
#include <gtest/gtest.h>

#include <cstdint>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "platform/path.h"
#include "tests/ui/catalogue_test_support.h"
#include "tests/ui/ui_test_support.h"
#include "ui/halvex_update_dlg.h"

namespace halvex {
namespace {

using test::CatalogueEntry;

// Pixels as 0xRRGGBB, row by row.
struct Image {
    int width = 0;
    int height = 0;
    std::vector<std::uint32_t> pixels;
    std::uint32_t At(int x, int y) const { return pixels[static_cast<std::size_t>(y) * width + x]; }
};

Image FromSurface(const Surface& surface) {
    Image image{surface.Width(), surface.Height(), {}};
    for (int y = 0; y < image.height; ++y)
        for (int x = 0; x < image.width; ++x) {
            COLORREF c = surface.GetPixel(x, y);
            image.pixels.push_back((GetRValue(c) << 16) | (GetGValue(c) << 8) | GetBValue(c));
        }
    return image;
}

bool WritePpm(const std::filesystem::path& file, const Image& image) {
    std::ofstream out(file, std::ios::binary);
    out << "P6\n" << image.width << ' ' << image.height << "\n255\n";
    for (std::uint32_t p : image.pixels) {
        const char rgb[3] = {char(p >> 16), char(p >> 8), char(p)};
        out.write(rgb, 3);
    }
    return static_cast<bool>(out);
}

[[maybe_unused]] bool ReadPpm(const std::filesystem::path& file, Image& image) {
    std::ifstream in(file, std::ios::binary);
    std::string magic;
    int maximum = 0;
    if (!(in >> magic >> image.width >> image.height >> maximum) || magic != "P6" || maximum != 255) return false;
    in.get();
    std::vector<unsigned char> rgb(static_cast<std::size_t>(image.width) * image.height * 3);
    if (!in.read(reinterpret_cast<char*>(rgb.data()), static_cast<std::streamsize>(rgb.size()))) return false;
    image.pixels.clear();
    for (std::size_t i = 0; i < rgb.size(); i += 3)
        image.pixels.push_back((std::uint32_t{rgb[i]} << 16) | (rgb[i + 1] << 8) | rgb[i + 2]);
    return true;
}

// The window's child windows that draw text: what they show depends on the font engine,
// everything else (frame, grid, strips, row backgrounds, bitmaps, positions) on the
// layer's own drawing alone.
void CollectTextBoxes(HWND parent, const CWnd& top, std::vector<CRect>& boxes) {
    const wintree::WindowData* data = wintree::Find(parent);
    if (!data) return;
    for (const wintree::WindowData* child : data->children) {
        CWnd* window = CWnd::FromHandle(child->hwnd);
        if (!window->IsWindowVisible()) continue;
        if (!child->text.empty()) {
            CRect rc;
            window->GetWindowRect(&rc);
            top.ScreenToClient(&rc);
            boxes.push_back(rc);
        }
        CollectTextBoxes(child->hwnd, top, boxes);
    }
}

class MainWindowSurface : public test::UiTest {
protected:
    MainWindowSurface() : root_(settings_.root().path()), previousFolder_(std::filesystem::current_path()) {
        std::filesystem::create_directories(root_ / "app");
        test::WriteFile(root_ / "app" / "language.xml", test::kLanguageXml);
        // Three compulsory rows and two optional ones, no packages.
        std::vector<CatalogueEntry> entries;
        for (const char* key : {"m0", "m1", "m2"}) entries.push_back({.key = key, .install = 1, .update = 1});
        for (const char* key : {"s0", "s1"}) entries.push_back({.key = key});
        test::WriteFile(root_ / "app" / "action.xml", test::CatalogueXml(entries));
        std::filesystem::current_path(root_ / "app");
    }
    ~MainWindowSurface() override { std::filesystem::current_path(previousFolder_); }

    // The window's surface and the rectangles of its text, once it is laid out.
    void Draw(Image& image, std::vector<CRect>& textBoxes) {
        // No working folder: no run log is held open in the test's folder (Windows cannot
        // remove an open file) and no manifest is fetched, in either form.
        CHalvexUpdateDlg dlg;
        dlg.SetLaunchParams(true, WindowsPathOf(root_ / "packages") + u"\\", u"zh_CN", u"", u"", u"");
        headless::WhenIdle([&] {
            image = FromSurface(headless::WindowPixels(dlg));
            CollectTextBoxes(dlg.GetSafeHwnd(), dlg, textBoxes);
            dlg.EndDialog(IDCANCEL);
        });
        dlg.DoModal();
    }

    std::filesystem::path root_;
    std::filesystem::path previousFolder_;
};

TEST_F(MainWindowSurface, WrittenForTheOtherForm) {
    Image image;
    std::vector<CRect> textBoxes;
    Draw(image, textBoxes);
    ASSERT_EQ(600, image.width);
    ASSERT_EQ(278, image.height);
    EXPECT_FALSE(textBoxes.empty());
    EXPECT_TRUE(WritePpm(Screenshot("main_window_surface").replace_extension(".ppm"), image));
}

#ifdef HALVEX_LINUX_SURFACE
TEST_F(MainWindowSurface, MatchesTheLinuxFormOutsideItsTexts) {
    Image reference;
    ASSERT_TRUE(ReadPpm(HALVEX_LINUX_SURFACE, reference))
        << "no surface of the Linux form: the test ui_surface_linux_form writes it before this one";
    Image own;
    std::vector<CRect> textBoxes;
    Draw(own, textBoxes);
    ASSERT_EQ(reference.width, own.width);
    ASSERT_EQ(reference.height, own.height);

    int compared = 0, differing = 0;
    std::ostringstream first;
    for (int y = 0; y < own.height; ++y)
        for (int x = 0; x < own.width; ++x) {
            bool text = false;
            for (const CRect& box : textBoxes) text = text || box.PtInRect(CPoint(x, y));
            if (text) continue;
            ++compared;
            if (own.At(x, y) == reference.At(x, y)) continue;
            if (differing++ < 10)
                first << " (" << x << "," << y << "): " << std::hex << own.At(x, y) << " vs " << reference.At(x, y)
                      << std::dec;
        }
    // Frame, grid, strips, row backgrounds and bitmaps are about half of the window.
    EXPECT_GT(compared, own.width * own.height / 3);
    EXPECT_EQ(0, differing) << "of " << compared << " pixels; the first:" << first.str();
}
#endif

}  // namespace
}  // namespace halvex
