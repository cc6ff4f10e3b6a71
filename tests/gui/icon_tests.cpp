// Icons: the program's icon resource decoded, the AND mask and PNG entries of an ICO
// file (PNG read in the Linux form only), the PNG forms and filters, bad icon data that
// gives no image, and the icons a window keeps.
#include <gtest/gtest.h>

#include <zlib.h>

#include <cstdint>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "platform/gui/backend.h"
#include "platform/gui/icon_file.h"
#include "platform/gui/png_file.h"
#include "platform/gui/window.h"
#include "res/resources.h"
#include "tests/support/test_support.h"

namespace halvex {
namespace {

constexpr int kProgramIcon = 128;  // IDR_MAINFRAME

void Put16(std::vector<std::uint8_t>& b, std::size_t at, std::uint32_t v) {
    b[at] = v & 0xFF;
    b[at + 1] = (v >> 8) & 0xFF;
}
void Put32(std::vector<std::uint8_t>& b, std::size_t at, std::uint32_t v) {
    for (int i = 0; i < 4; ++i) b[at + i] = (v >> (8 * i)) & 0xFF;
}

// An ICO file of the given entries (each a DIB or a PNG).
std::vector<std::uint8_t> MakeIco(const std::vector<std::vector<std::uint8_t>>& entries) {
    std::vector<std::uint8_t> out(6 + 16 * entries.size(), 0);
    Put16(out, 2, 1);
    Put16(out, 4, static_cast<std::uint32_t>(entries.size()));
    for (std::size_t i = 0; i < entries.size(); ++i) {
        const std::size_t e = 6 + 16 * i;
        Put16(out, e + 4, 1);
        Put32(out, e + 8, static_cast<std::uint32_t>(entries[i].size()));
        Put32(out, e + 12, static_cast<std::uint32_t>(out.size()));
        out.insert(out.end(), entries[i].begin(), entries[i].end());
    }
    return out;
}

// A 2 x 2 DIB entry, `bits` 24 or 32 (alpha bytes zero), rows given top-down as
// 0x00RRGGBB; `masked` pixels have their AND mask bit set.
std::vector<std::uint8_t> MakeDibEntry(int bits, const std::uint32_t (&colours)[2][2], const bool (&masked)[2][2]) {
    const std::size_t stride = ((2 * bits + 31) / 32) * 4;
    const std::size_t maskStride = 4;
    std::vector<std::uint8_t> b(40 + stride * 2 + maskStride * 2, 0);
    Put32(b, 0, 40);
    Put32(b, 4, 2);
    Put32(b, 8, 4);  // colour rows and mask rows
    Put16(b, 12, 1);
    Put16(b, 14, static_cast<std::uint32_t>(bits));
    for (int y = 0; y < 2; ++y) {
        const std::size_t row = 40 + stride * static_cast<std::size_t>(1 - y);  // bottom-up
        const std::size_t maskRow = 40 + stride * 2 + maskStride * static_cast<std::size_t>(1 - y);
        for (int x = 0; x < 2; ++x) {
            const std::size_t p = row + static_cast<std::size_t>(x) * (bits / 8);
            b[p] = colours[y][x] & 0xFF;
            b[p + 1] = (colours[y][x] >> 8) & 0xFF;
            b[p + 2] = (colours[y][x] >> 16) & 0xFF;
            if (masked[y][x]) b[maskRow] |= static_cast<std::uint8_t>(0x80 >> x);
        }
    }
    return b;
}

// A 3 x 1 RGBA PNG: opaque green, half-transparent red, fully transparent.
std::vector<std::uint8_t> MakePng() {
    return {0x89, 0x50, 0x4E, 0x47, 0x0D, 0x0A, 0x1A, 0x0A, 0x00, 0x00, 0x00, 0x0D, 0x49, 0x48, 0x44, 0x52,
            0x00, 0x00, 0x00, 0x03, 0x00, 0x00, 0x00, 0x01, 0x08, 0x06, 0x00, 0x00, 0x00, 0x1B, 0xE0, 0x14,
            0xB4, 0x00, 0x00, 0x00, 0x14, 0x49, 0x44, 0x41, 0x54, 0x78, 0xDA, 0x63, 0x60, 0xF8, 0xCF, 0xF0,
            0xFF, 0x3F, 0x03, 0x43, 0x03, 0x03, 0x10, 0x00, 0x00, 0x1E, 0x71, 0x03, 0x7E, 0x61, 0x23, 0xB6,
            0x4A, 0x00, 0x00, 0x00, 0x00, 0x49, 0x45, 0x4E, 0x44, 0xAE, 0x42, 0x60, 0x82};
}

// The program's icon as the resource compiler embeds it: 16 x 16 and 32 x 32, a blue
// square with a white arrow on a transparent ground.
TEST(IconFile, ProgramIconHasBothSizes) {
    const std::vector<IconImage> images = DecodeIco(FindResourceData(ResourceKind::Icon, kProgramIcon));
    ASSERT_EQ(images.size(), 2u);
    const IconImage& small = images[0];
    const IconImage& big = images[1];
    ASSERT_EQ(small.width, 16);
    ASSERT_EQ(small.height, 16);
    ASSERT_EQ(small.argb.size(), 16u * 16);
    ASSERT_EQ(big.width, 32);
    ASSERT_EQ(big.height, 32);
    ASSERT_EQ(big.argb.size(), 32u * 32);
    EXPECT_EQ(small.Pixel(0, 0), 0u);             // outside the square: transparent
    EXPECT_EQ(small.Pixel(1, 1), 0xFF007CD2u);    // the square's border
    EXPECT_EQ(small.Pixel(8, 10), 0xFFFFFFFFu);   // the arrow's shaft
    EXPECT_EQ(big.Pixel(31, 31), 0u);
    EXPECT_EQ(big.Pixel(4, 4), 0xFF3399FFu);      // inside the border
    EXPECT_EQ(big.Pixel(16, 20), 0xFFFFFFFFu);
    EXPECT_EQ(ChooseIconImage(images, kBigIconSize), &big);
    EXPECT_EQ(ChooseIconImage(images, kSmallIconSize), &small);
    EXPECT_EQ(ChooseIconImage(images, 48), &big);
    EXPECT_EQ(ChooseIconImage(images, 24), &big);  // as close to both: the larger
}

// The Linux form reads an icon's PNG entries; the Windows form reads no PNG and passes
// such an entry by, the entries after it still read.
#ifdef _WIN32
constexpr bool kReadsPng = false;
#else
constexpr bool kReadsPng = true;
#endif

TEST(IconFile, MaskGivesTransparencyAndPngEntriesAreReadOnLinuxOnly) {
    const std::uint32_t colours[2][2] = {{0xFF0000, 0x00FF00}, {0x0000FF, 0xFFFFFF}};
    const bool masked[2][2] = {{false, true}, {true, false}};
    const std::vector<IconImage> images =
        DecodeIco(MakeIco({MakeDibEntry(24, colours, masked), MakePng(), MakeDibEntry(32, colours, masked)}));
    ASSERT_EQ(images.size(), kReadsPng ? 3u : 2u);
    // 24 bits and 32 bits without alpha: the mask decides.
    for (const IconImage* dib : {&images.front(), &images.back()}) {
        SCOPED_TRACE(dib == &images.front() ? "24 bits" : "32 bits");
        ASSERT_EQ(dib->width, 2);
        ASSERT_EQ(dib->height, 2);
        EXPECT_EQ(dib->Pixel(0, 0), 0xFFFF0000u);
        EXPECT_EQ(dib->Pixel(1, 0), 0u);
        EXPECT_EQ(dib->Pixel(0, 1), 0u);
        EXPECT_EQ(dib->Pixel(1, 1), 0xFFFFFFFFu);
    }
    // An icon of a PNG entry alone has an image only where PNG is read.
    EXPECT_EQ(DecodeIco(MakeIco({MakePng()})).size(), kReadsPng ? 1u : 0u);
    if (!kReadsPng) return;
    ASSERT_EQ(images[1].width, 3);
    ASSERT_EQ(images[1].height, 1);
    EXPECT_EQ(images[1].Pixel(0, 0), 0xFF00FF00u);
    EXPECT_EQ(images[1].Pixel(1, 0), 0x80FF0000u);  // not premultiplied
    EXPECT_EQ(images[1].Pixel(2, 0), 0u);
}

// A PNG file of one image: the header, `before` chunks (PLTE, tRNS), the rows (each with
// its filter byte) deflated, the end. `badCrc` spoils the image data's checksum.
std::vector<std::uint8_t> PngFile(std::uint32_t width, std::uint32_t height, std::uint8_t depth, std::uint8_t colorType,
                                  const std::vector<std::uint8_t>& rows,
                                  const std::vector<std::pair<std::string, std::vector<std::uint8_t>>>& before = {},
                                  bool badCrc = false) {
    std::vector<std::uint8_t> png = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
    const auto u32 = [&](std::uint32_t v) {
        for (int shift = 24; shift >= 0; shift -= 8) png.push_back(static_cast<std::uint8_t>(v >> shift));
    };
    const auto chunk = [&](const std::string& type, const std::vector<std::uint8_t>& data, bool spoil) {
        u32(static_cast<std::uint32_t>(data.size()));
        const std::size_t start = png.size();
        png.insert(png.end(), type.begin(), type.end());
        png.insert(png.end(), data.begin(), data.end());
        const auto crc = crc32(0, png.data() + start, static_cast<uInt>(png.size() - start));
        u32(static_cast<std::uint32_t>(crc) ^ (spoil ? 1u : 0u));
    };
    std::vector<std::uint8_t> header(13, 0);
    for (int i = 0; i < 4; ++i) {
        header[i] = static_cast<std::uint8_t>(width >> (24 - 8 * i));
        header[4 + i] = static_cast<std::uint8_t>(height >> (24 - 8 * i));
    }
    header[8] = depth;
    header[9] = colorType;
    chunk("IHDR", header, false);
    for (const auto& [type, data] : before) chunk(type, data, false);
    uLongf size = compressBound(static_cast<uLong>(rows.size()));
    std::vector<std::uint8_t> packed(size);
    EXPECT_EQ(compress(packed.data(), &size, rows.data(), static_cast<uLong>(rows.size())), Z_OK);
    packed.resize(size);
    chunk("IDAT", packed, badCrc);
    chunk("IEND", {}, false);
    return png;
}

// The PNG forms an icon entry may take, each filter, and damaged files.
TEST(PngFile, FormsFiltersAndDamage) {
    if (!kReadsPng) GTEST_SKIP() << "the Windows form reads no PNG";
    struct Case {
        const char* what;
        std::vector<std::uint8_t> file;
        std::vector<std::uint32_t> pixels;  // empty: no image
    } cases[] = {
        {"2-bit palette, the second entry transparent",
         PngFile(3, 1, 2, 3, {0, 0x18}, {{"PLTE", {255, 0, 0, 0, 255, 0, 0, 0, 255}}, {"tRNS", {255, 0}}}),
         {0xFFFF0000u, 0u, 0xFF0000FFu}},
        {"16-bit grey", PngFile(2, 1, 16, 0, {0, 0xFF, 0xFF, 0x80, 0x00}), {0xFFFFFFFFu, 0xFF808080u}},
        {"RGB rows filtered Sub, Up, Average, Paeth",
         PngFile(2, 4, 8, 2,
                 {1, 10, 20, 30, 5, 5, 5,         //
                  2, 1, 1, 1, 2, 2, 2,            //
                  3, 4, 4, 4, 247, 245, 242,      // the sums wrap around
                  4, 5, 5, 5, 1, 1, 1}),          // the last pixel takes the upper left
         {0xFF0A141Eu, 0xFF0F1923u, 0xFF0B151Fu, 0xFF111B25u, 0xFF090E13u, 0xFF04090Eu, 0xFF0E1318u, 0xFF0A0F14u}},
        {"image data with a wrong checksum", PngFile(1, 1, 8, 2, {0, 1, 2, 3}, {}, true), {}},
        {"fewer rows than the header says", PngFile(1, 2, 8, 2, {0, 1, 2, 3}), {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const std::optional<IconImage> image = DecodePngImage(c.file);
        if (c.pixels.empty()) {
            EXPECT_FALSE(image.has_value());
            continue;
        }
        ASSERT_TRUE(image.has_value());
        EXPECT_EQ(image->argb, c.pixels);
    }
}

TEST(IconFile, BadDataGivesNoImage) {
    const std::span<const std::uint8_t> good = FindResourceData(ResourceKind::Icon, kProgramIcon);
    ASSERT_FALSE(good.empty());
    const std::vector<std::uint8_t> whole(good.begin(), good.end());
    const std::size_t secondOffset = whole[6 + 16 + 12] | (whole[6 + 16 + 13] << 8);
    // Cut anywhere: the first image (which ends where the second starts) stays once it
    // is wholly inside, the cut second one goes.
    for (std::size_t length = 0; length < whole.size(); ++length) {
        const std::vector<IconImage> images = DecodeIco(std::span(whole.data(), length));
        ASSERT_EQ(images.size(), length >= secondOffset ? 1u : 0u) << length;
    }
    auto broken = [&](auto change) {
        std::vector<std::uint8_t> b = whole;
        change(b);
        return DecodeIco(b).size();
    };
    EXPECT_EQ(broken([](auto& b) { Put16(b, 2, 2); }), 0u);             // a cursor file
    EXPECT_EQ(broken([](auto& b) { Put16(b, 4, 0); }), 0u);             // no entries
    EXPECT_EQ(broken([](auto& b) { Put16(b, 4, 5000); }), 0u);          // more than the file
    EXPECT_EQ(broken([](auto& b) { Put32(b, 6 + 12, 0xFFFFFFF0u); }), 1u);  // first entry outside
    const std::size_t dib = 6 + 16 * 2;                                  // the first entry's header
    EXPECT_EQ(broken([&](auto& b) { Put32(b, dib + 4, 1u << 20); }), 1u);   // too wide
    EXPECT_EQ(broken([&](auto& b) { Put32(b, dib + 8, 33); }), 1u);         // odd height
    EXPECT_EQ(broken([&](auto& b) { Put32(b, dib + 8, static_cast<std::uint32_t>(-32)); }), 1u);
    EXPECT_EQ(broken([&](auto& b) { Put16(b, dib + 14, 7); }), 1u);         // no such depth
    // A PNG entry cut after its size.
    std::vector<std::uint8_t> png = MakePng();
    png.resize(40);
    EXPECT_TRUE(DecodeIco(MakeIco({png})).empty());
    // A mask cut short in an entry without alpha.
    const std::uint32_t colours[2][2] = {};
    const bool masked[2][2] = {};
    std::vector<std::uint8_t> entry = MakeDibEntry(24, colours, masked);
    entry.resize(entry.size() - 2);
    EXPECT_TRUE(DecodeIco(MakeIco({entry})).empty());
}

class IconWindowTest : public ::testing::Test {
protected:
    IconWindowTest() {
        SetIconResourceLookup([](int id) { return FindResourceData(ResourceKind::Icon, id); });
    }
    ~IconWindowTest() override { SetIconResourceLookup(nullptr); }
    test::ScopedEnv gui_{"HALVEX_GUI", "headless"};
};

TEST_F(IconWindowTest, WindowKeepsBigAndSmallIcons) {
    CWnd window;
    ASSERT_TRUE(window.CreateEx(0, u"HalvexIconTest", u"Icon", WS_POPUP, CRect(0, 0, 100, 50), nullptr, 0));
    EXPECT_EQ(headless::WindowIcon(window.m_hWnd, true), nullptr);
    window.SetIcon(kProgramIcon, TRUE);
    window.SetIcon(kProgramIcon, FALSE);
    auto big = headless::WindowIcon(window.m_hWnd, true);
    auto small = headless::WindowIcon(window.m_hWnd, false);
    ASSERT_NE(big, nullptr);
    ASSERT_NE(small, nullptr);
    EXPECT_EQ(big->width, 32);
    EXPECT_EQ(small->width, 16);
    EXPECT_EQ(big->Pixel(16, 20), 0xFFFFFFFFu);
    EXPECT_EQ(small->Pixel(1, 1), 0xFF007CD2u);

    // A missing resource sets no icon (in place of the one there was).
    window.SetIcon(999, TRUE);
    EXPECT_EQ(headless::WindowIcon(window.m_hWnd, true), nullptr);
    EXPECT_NE(headless::WindowIcon(window.m_hWnd, false), nullptr);
    // An unreadable one neither.
    const std::vector<std::uint8_t> garbage(64, 0x5A);
    SetIconResourceLookup([&](int) { return std::span<const std::uint8_t>(garbage); });
    window.SetIcon(kProgramIcon, FALSE);
    EXPECT_EQ(headless::WindowIcon(window.m_hWnd, false), nullptr);
    // Nor does a program that gives no resources at all.
    SetIconResourceLookup(nullptr);
    window.SetIcon(kProgramIcon, TRUE);
    EXPECT_EQ(headless::WindowIcon(window.m_hWnd, true), nullptr);
    window.DestroyWindow();
}

}  // namespace
}  // namespace halvex
