// BMP files and packed DIBs: the formats read, and bad input that gives no bitmap.
#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "platform/gui/bmp_file.h"
#include "platform/gui/dc.h"
#include "platform/path.h"
#include "tests/support/test_support.h"

namespace halvex {
namespace {

// Builds small BMP images byte by byte and checks what the decoder makes of them. MakeBmp writes
// one fixed 3 x 2 picture at a chosen depth and row order, and ExpectPicture compares a decoded
// surface with that same picture, so the two must change together. Tests for bad input take a good
// image and overwrite header fields through Put16 and Put32 at fixed offsets. The last test
// reaches the decoder through file paths and resource ids.
constexpr COLORREF kRed = RGB(255, 0, 0);
constexpr COLORREF kGreen = RGB(0, 255, 0);
constexpr COLORREF kBlue = RGB(0, 0, 255);
constexpr COLORREF kWhite = RGB(255, 255, 255);

// Stores the low 16 bits of v, low byte first as BMP headers need; at + 1 must already lie inside
// b.
void Put16(std::vector<std::uint8_t>& b, std::size_t at, std::uint32_t v) {
    b[at] = v & 0xFF;
    b[at + 1] = (v >> 8) & 0xFF;
}
void Put32(std::vector<std::uint8_t>& b, std::size_t at, std::uint32_t v) {
    for (int i = 0; i < 4; ++i) b[at + i] = (v >> (8 * i)) & 0xFF;
}

// A BMP file of 3 x 2 pixels: top row red, green, blue; bottom row white, red, green.
// Palette formats index a table of those four colours.
std::vector<std::uint8_t> MakeBmp(int bits, bool topDown, bool fileHeader = true) {
    const COLORREF top[3] = {kRed, kGreen, kBlue}, bottom[3] = {kWhite, kRed, kGreen};
    const COLORREF table[4] = {kRed, kGreen, kBlue, kWhite};
    auto index = [&](COLORREF c) { return static_cast<unsigned>(std::find(table, table + 4, c) - table); };
    const int width = 3, height = 2;
    const std::size_t paletteBytes = bits <= 8 ? 4u * 4 : 0;
    // Rows are padded to whole 32-bit words: 3 pixels of 24 bits are 72 bits, so (72 + 31) / 32 =
    // 3 words, a stride of 12 bytes with 3 of padding.
    const std::size_t stride = ((width * bits + 31) / 32) * 4;
    const std::size_t header = fileHeader ? 14 : 0;
    std::vector<std::uint8_t> b(header + 40 + paletteBytes + stride * height, 0);
    if (fileHeader) {
        b[0] = 'B';
        b[1] = 'M';
        Put32(b, 2, static_cast<std::uint32_t>(b.size()));
        Put32(b, 10, static_cast<std::uint32_t>(14 + 40 + paletteBytes));
    }
    const std::size_t info = header;
    Put32(b, info, 40);
    Put32(b, info + 4, width);
    // A negative height marks rows stored top first; -2 goes in as its two's complement,
    // 0xFFFFFFFE.
    Put32(b, info + 8, static_cast<std::uint32_t>(topDown ? -height : height));
    Put16(b, info + 12, 1);
    Put16(b, info + 14, bits);
    // The palette holds 4 entries, fewer than 4 or 8 bits can index, so the count must be given: 0
    // would stand for a full table.
    Put32(b, info + 32, bits <= 8 ? 4 : 0);
    for (int i = 0; bits <= 8 && i < 4; ++i) {
        const std::size_t e = info + 40 + 4 * i;
        b[e] = GetBValue(table[i]);
        b[e + 1] = GetGValue(table[i]);
        b[e + 2] = GetRValue(table[i]);
    }
    const std::size_t pixels = info + 40 + paletteBytes;
    for (int row = 0; row < height; ++row) {
        const COLORREF* colours = (topDown ? row == 0 : row == 1) ? top : bottom;
        const std::size_t at = pixels + row * stride;
        for (int x = 0; x < width; ++x) {
            const COLORREF c = colours[x];
            if (bits == 24 || bits == 32) {
                const std::size_t p = at + x * (bits / 8);
                b[p] = GetBValue(c);
                b[p + 1] = GetGValue(c);
                b[p + 2] = GetRValue(c);
                if (bits == 32) b[p + 3] = 0x7F;  // alpha is not used
            } else {
                const unsigned bit = x * bits;
                // The leftmost pixel takes the highest bits: at 4 bits, x = 0 shifts by 4 and x =
                // 1 by 0 within the same byte. OR-ing works because the buffer starts as zeros.
                b[at + bit / 8] |= static_cast<std::uint8_t>(index(c) << (8 - bits - bit % 8));
            }
        }
    }
    return b;
}

void ExpectPicture(const std::shared_ptr<Surface>& s, int bits) {
    // A fatal assertion leaves this helper but not the calling test; it keeps the pixel loop from
    // using a null surface or one of the wrong size.
    ASSERT_NE(s, nullptr) << bits;
    ASSERT_EQ(s->Width(), 3);
    ASSERT_EQ(s->Height(), 2);
    const COLORREF want[2][3] = {{kRed, kGreen, kBlue}, {kWhite, kRed, kGreen}};
    for (int y = 0; y < 2; ++y)
        for (int x = 0; x < 3; ++x) EXPECT_EQ(s->GetPixel(x, y), want[y][x]) << bits << " bits " << x << "," << y;
}

TEST(BmpFile, ReadsEveryUncompressedDepthBothRowOrders) {
    for (int bits : {4, 8, 24, 32})
        for (bool topDown : {false, true}) {
            const auto bytes = MakeBmp(bits, topDown);
            ExpectPicture(DecodeBmp(bytes), bits);
            // Without a file header there is no recorded pixel offset, so the pixels have to be
            // found from the header size and the palette.
            ExpectPicture(DecodeBmp(MakeBmp(bits, topDown, false)), bits);  // packed DIB
        }
}

TEST(BmpFile, ReadsOneBitWithItsTwoColourTable) {
    // 10 x 1 pixels, bits 1011001110: a row of two bytes padded to four.
    std::vector<std::uint8_t> b(14 + 40 + 8 + 4, 0);
    b[0] = 'B';
    b[1] = 'M';
    Put32(b, 10, 14 + 40 + 8);
    Put32(b, 14, 40);
    Put32(b, 18, 10);
    Put32(b, 22, 1);
    Put16(b, 26, 1);
    // The colour count at offset 46 stays 0, which for one bit means the full table of two.
    Put16(b, 28, 1);
    b[54 + 2] = 0xFF;          // entry 0: red (blue, green, red, 0)
    b[58 + 1] = 0xFF;          // entry 1: green
    b[62] = 0b10110011;
    b[63] = 0b10000000;
    const auto s = DecodeBmp(b);
    ASSERT_NE(s, nullptr);
    const char* want = "GRGGRRGGGR";
    for (int x = 0; x < 10; ++x) EXPECT_EQ(s->GetPixel(x, 0), want[x] == 'G' ? kGreen : kRed) << x;
}

TEST(BmpFile, ThirtyTwoBitsWithStandardBitFields) {
    auto b = MakeBmp(32, false);
    // BI_BITFIELDS with its three masks after the header.
    std::vector<std::uint8_t> masks(12, 0);
    Put32(masks, 0, 0xFF0000);
    Put32(masks, 4, 0xFF00);
    Put32(masks, 8, 0xFF);
    b.insert(b.begin() + 54, masks.begin(), masks.end());
    Put32(b, 14 + 16, 3);
    // The masks push the pixels from 54 to 66, so the recorded offset has to follow.
    Put32(b, 10, 54 + 12);
    ExpectPicture(DecodeBmp(b), 32);
    Put32(b, 54, 0xF800);  // other masks: not read
    EXPECT_EQ(DecodeBmp(b), nullptr);
}

TEST(BmpFile, BadInputGivesNoBitmap) {
    const auto good = MakeBmp(24, false);
    // Every truncation.
    for (std::size_t n = 0; n < good.size(); ++n) {
        // The whole file is 78 bytes; cuts to 75, 76 or 77 lose just padding of the last row and
        // must fail as well.
        const std::vector<std::uint8_t> cut(good.begin(), good.begin() + n);
        EXPECT_EQ(DecodeBmp(cut), nullptr) << n;
    }
    struct Case { const char* what; std::size_t at; int bytes; std::uint32_t value; };
    // Offsets count from the start of the file: the info header begins at 14, so its width is at
    // 18 and its compression at 30. 0x80000000 is the lowest 32-bit height, whose negation does
    // not fit.
    const Case cases[] = {
        {"zero width", 18, 4, 0},
        {"negative width", 18, 4, static_cast<std::uint32_t>(-3)},
        {"zero height", 22, 4, 0},
        {"huge size, small file", 18, 4, 100000},
        {"lowest height", 22, 4, 0x80000000u},
        {"two planes", 26, 2, 2},
        {"16 bits", 28, 2, 16},
        {"unknown depth", 28, 2, 7},
        {"run-length compressed", 30, 4, 1},
        {"PNG inside", 30, 4, 5},
        {"pixels beyond the end", 10, 4, 1u << 30},
        {"pixels inside the header", 10, 4, 20},
        {"header larger than file", 14, 4, 4096},
        {"header too small", 14, 4, 16},
    };
    for (const Case& c : cases) {
        auto b = good;
        if (c.bytes == 2) Put16(b, c.at, c.value);
        else Put32(b, c.at, c.value);
        EXPECT_EQ(DecodeBmp(b), nullptr) << c.what;
    }
    auto palette = MakeBmp(8, false);
    Put32(palette, 14 + 32, 257);  // more colours than 8 bits can index
    EXPECT_EQ(DecodeBmp(palette), nullptr);
    // 200 entries of 4 bytes from offset 54 would end at 854, while the pixels begin at 70.
    Put32(palette, 14 + 32, 200);  // a table running past the pixel data
    EXPECT_EQ(DecodeBmp(palette), nullptr);
    // Sizes that fit the limits but not the data: no allocation of 16384 x 1024.
    auto big = MakeBmp(1, false);
    Put32(big, 18, 16384);
    Put32(big, 22, 1024);
    EXPECT_EQ(DecodeBmp(big), nullptr);
}

TEST(BmpFile, FilesByPathAndResourcesById) {
    test::IsolatedSettings settings;
    test::TempDir dir;
    const auto bytes = MakeBmp(8, false);
    test::WriteFile(dir.path() / "title.bmp", std::string(bytes.begin(), bytes.end()));
    test::WriteFile(dir.path() / "broken.bmp", "BM not a bitmap");
    ExpectPicture(ReadBmpFile((dir.path() / "title.bmp").string()), 8);
    EXPECT_EQ(ReadBmpFile((dir.path() / "missing.bmp").string()), nullptr);
    EXPECT_EQ(ReadBmpFile(dir.str()), nullptr);  // a folder

    CBitmap title;
    ASSERT_TRUE(title.LoadFile(FromPosixPath((dir.path() / "title.bmp").string())));
    EXPECT_EQ(title.GetSize(), CSize(3, 2));
    CBitmap broken;
    EXPECT_FALSE(broken.LoadFile(FromPosixPath((dir.path() / "broken.bmp").string())));
    EXPECT_EQ(broken.GetSafeHandle(), nullptr);

    const auto dib = MakeBmp(24, true, false);
    // The lookup hands out a view of the local dib, so it must be removed before dib goes away; an
    // empty span means there is no such resource.
    SetBitmapResourceLookup([&](int id) {
        return id == 139 ? std::span<const std::uint8_t>(dib) : std::span<const std::uint8_t>();
    });
    CBitmap glyph, none;
    EXPECT_TRUE(glyph.LoadBitmap(139));
    EXPECT_FALSE(none.LoadBitmap(140));
    ExpectPicture(std::make_shared<Surface>(*glyph.GetSurface()), 24);
    SetBitmapResourceLookup(nullptr);
    CBitmap after;
    EXPECT_FALSE(after.LoadBitmap(139));
}

}  // namespace
}  // namespace halvex
