// Text of the window layer through GDI: "宋体" with GB2312_CHARSET (SimSun on Windows; under
// Wine the prefix's font replacement gives AR PL UMing), unsmoothed, drawn into
// a DIB section that holds a copy of the pixels under the text and copied back. "System",
// the face of the stock font, is the Song face too, as on a Chinese system; bold is what
// GDI makes of the face.
//
// The metrics are those of the Linux form (text_render.h): one line is one em box, the
// baseline divides it as the face's ascent and descent divide their sum, widths are
// GDI's advances. Lines are broken here rather than by DrawTextW, whose line height is
// the face's own cell.
#include "platform/gui/text_render.h"

#include <windows.h>

#include <algorithm>
#include <cmath>
#include <cwchar>
#include <map>
#include <mutex>
#include <tuple>
#include <vector>

#include "platform/win_text.h"

namespace halvex {

namespace {

// Size at which a face's ascent and descent are read, large enough that rounding to
// whole pixels does not move the share.
constexpr int kShareProbeHeight = 2048;
constexpr wchar_t kEllipsis[] = L"\u2026";

using FontKey = std::tuple<std::wstring, int, bool, bool>;  // face, em pixels, bold, italic

// One memory DC, its fonts and a scratch DIB for the process, behind a mutex.
struct TextSystem {
    std::mutex mutex;
    ::HDC dc = nullptr;
    std::map<FontKey, ::HFONT> fonts;
    std::map<std::tuple<std::wstring, bool, bool>, double> ascentShare;
    ::HBITMAP scratch = nullptr;
    ::HGDIOBJ firstBitmap = nullptr;  // the DC's own one-pixel bitmap, selected in at the start
    std::uint32_t* scratchBits = nullptr;
    int scratchWidth = 0;
    int scratchHeight = 0;

    TextSystem() : dc(::CreateCompatibleDC(nullptr)) {}

    ~TextSystem() {
        ReleaseScratch();
        ::DeleteDC(dc);
        for (auto& [key, font] : fonts) ::DeleteObject(font);
    }

    // Windows does not delete a bitmap that is selected into a DC (DeleteObject fails and
    // the bitmap stays until the process ends): the DC's first bitmap goes back in first.
    void ReleaseScratch() {
        if (!scratch) return;
        ::SelectObject(dc, firstBitmap);
        ::DeleteObject(scratch);
        scratch = nullptr;
    }

    // A DIB at least `width` x `height`, selected into the DC.
    bool Scratch(int width, int height) {
        if (scratch && width <= scratchWidth && height <= scratchHeight) return true;
        ReleaseScratch();
        scratchWidth = std::max(width, scratchWidth);
        scratchHeight = std::max(height, scratchHeight);
        BITMAPINFO info{};
        info.bmiHeader.biSize = sizeof info.bmiHeader;
        info.bmiHeader.biWidth = scratchWidth;
        info.bmiHeader.biHeight = -scratchHeight;
        info.bmiHeader.biPlanes = 1;
        info.bmiHeader.biBitCount = 32;
        info.bmiHeader.biCompression = BI_RGB;
        void* bits = nullptr;
        scratch = ::CreateDIBSection(dc, &info, DIB_RGB_COLORS, &bits, nullptr, 0);
        scratchBits = static_cast<std::uint32_t*>(bits);
        if (!scratch) {
            scratchWidth = scratchHeight = 0;
            return false;
        }
        const ::HGDIOBJ previous = ::SelectObject(dc, scratch);
        if (!firstBitmap) firstBitmap = previous;
        return true;
    }
};

TextSystem& System() {
    static TextSystem system;
    return system;
}

// The em size in pixels, as the Linux form takes it: a Song face's ascent and descent
// fill its em box, so a character height and a cell height are both the em size.
int EmPixels(const LOGFONTW& lf) { return lf.lfHeight < 0 ? -lf.lfHeight : (lf.lfHeight > 0 ? lf.lfHeight : 12); }

std::wstring FaceOf(const LOGFONTW& lf) {
    WString face(lf.lfFaceName, std::find(lf.lfFaceName, lf.lfFaceName + LF_FACESIZE, u'\0'));
    if (face.empty() || face == kSystemFaceName) face = kDefaultFaceName;
    return ToWide(face);
}

::HFONT MakeFont(const std::wstring& face, int height, bool bold, bool italic) {
    ::LOGFONTW lf{};
    lf.lfHeight = -height;
    lf.lfWeight = bold ? FW_BOLD : FW_NORMAL;
    lf.lfItalic = italic ? TRUE : FALSE;
    lf.lfCharSet = GB2312_CHARSET;
    lf.lfOutPrecision = OUT_TT_PRECIS;
    // As Windows draws a Song face at dialog sizes: the face's own bitmaps where it has
    // them, no smoothing; they also sit on the baseline, where Wine's smoothed outlines
    // of AR PL UMing end a row short.
    lf.lfQuality = NONANTIALIASED_QUALITY;
    face.copy(lf.lfFaceName, LF_FACESIZE - 1);
    return ::CreateFontIndirectW(&lf);
}

struct Font {
    ::HFONT handle = nullptr;
    int cell = 0;    // height of one line
    int ascent = 0;  // from the top of the cell to the baseline
};

// Caller holds the mutex.
double AscentShare(TextSystem& sys, const std::wstring& face, bool bold, bool italic) {
    const auto key = std::make_tuple(face, bold, italic);
    if (auto found = sys.ascentShare.find(key); found != sys.ascentShare.end()) return found->second;
    double share = 220.0 / 256.0;  // SimSun's own share when the face tells nothing
    if (::HFONT probe = MakeFont(face, kShareProbeHeight, bold, italic)) {
        ::HGDIOBJ old = ::SelectObject(sys.dc, probe);
        ::TEXTMETRICW tm{};
        if (::GetTextMetricsW(sys.dc, &tm) && tm.tmAscent + tm.tmDescent > 0)
            share = static_cast<double>(tm.tmAscent) / (tm.tmAscent + tm.tmDescent);
        ::SelectObject(sys.dc, old);
        ::DeleteObject(probe);
    }
    sys.ascentShare.emplace(key, share);
    return share;
}

// The font selected into the DC. Caller holds the mutex.
Font Select(TextSystem& sys, const LOGFONTW* font) {
    const LOGFONTW lf = font ? *font : DefaultFont();
    const std::wstring face = FaceOf(lf);
    const bool bold = lf.lfWeight >= 600;
    const bool italic = lf.lfItalic != 0;
    Font f;
    f.cell = EmPixels(lf);
    f.ascent = static_cast<int>(std::lround(f.cell * AscentShare(sys, face, bold, italic)));
    const FontKey key(face, f.cell, bold, italic);
    auto found = sys.fonts.find(key);
    if (found == sys.fonts.end()) found = sys.fonts.emplace(key, MakeFont(face, f.cell, bold, italic)).first;
    f.handle = found->second;
    ::SelectObject(sys.dc, f.handle);
    return f;
}

int Width(::HDC dc, const std::wstring& text, std::size_t begin, std::size_t end) {
    if (end <= begin) return 0;
    ::SIZE size{};
    ::GetTextExtentPoint32W(dc, text.data() + begin, static_cast<int>(end - begin), &size);
    return size.cx;
}

// The advance of text[begin, begin + i + 1) for every i.
std::vector<int> Advances(::HDC dc, const std::wstring& text, std::size_t begin, std::size_t end) {
    std::vector<int> dx(end - begin, 0);
    if (end > begin) {
        ::SIZE size{};
        ::GetTextExtentExPointW(dc, text.data() + begin, static_cast<int>(end - begin), 0, nullptr, dx.data(), &size);
    }
    return dx;
}

bool IsSpace(wchar_t c) { return c == L' ' || c == L'\t' || c == 0x3000; }

// Ideographs, kana, hangul and full-width forms: a line may break on either side.
bool IsWide(wchar_t c) { return (c >= 0x2E80 && c <= 0x9FFF) || (c >= 0xAC00 && c <= 0xD7AF) || (c >= 0xF900 && c <= 0xFFEF); }

// Punctuation that never starts a line (closing marks) or ends one (opening marks).
bool NoLineStart(wchar_t c) {
    return std::wstring_view(L"\uFF0C\u3002\u3001\uFF1B\uFF1A\uFF1F\uFF01\uFF09\u300D\u300F\u3011\u300B,.;:?!)]}").find(c) !=
           std::wstring_view::npos;
}
bool NoLineEnd(wchar_t c) { return std::wstring_view(L"\uFF08\u300C\u300E\u3010\u300A([{").find(c) != std::wstring_view::npos; }

bool CanBreakBefore(const std::wstring& text, std::size_t i) {
    const wchar_t before = text[i - 1];
    const wchar_t at = text[i];
    if (IsSpace(at) || NoLineStart(at) || NoLineEnd(before)) return false;
    return IsSpace(before) || IsWide(before) || IsWide(at);
}

struct Line {
    std::wstring text;
    int width = 0;
    int x = 0;  // from the block's left edge
};

// One paragraph broken to `wrap` pixels: at word boundaries (spaces, either side of an
// ideograph), else between characters. Spaces at a break hang past the edge.
void Wrap(::HDC dc, const std::wstring& text, std::size_t begin, std::size_t end, int wrap, std::vector<Line>& lines) {
    std::size_t at = begin;
    do {
        const std::vector<int> dx = Advances(dc, text, at, end);
        std::size_t fit = 0;
        while (fit < dx.size() && dx[fit] <= wrap) ++fit;
        std::size_t next = end;
        if (at + fit < end) {
            next = 0;
            if (IsSpace(text[at + fit])) {
                next = at + fit;
            } else {
                for (std::size_t b = at + fit; b > at; --b)
                    if (CanBreakBefore(text, b)) {
                        next = b;
                        break;
                    }
            }
            if (next == 0) next = at + std::max<std::size_t>(fit, 1);
        }
        std::size_t shown = next;
        while (shown > at && IsSpace(text[shown - 1])) --shown;
        lines.push_back({text.substr(at, shown - at), Width(dc, text, at, shown), 0});
        at = next;
        while (at < end && IsSpace(text[at])) ++at;
    } while (at < end);
}

// The block as lines, each with its width and place.
std::vector<Line> Layout(::HDC dc, const TextBlock& block) {
    std::wstring text = ToWide(block.text);
    std::vector<Line> lines;
    if (block.wrapWidth > 0 && block.endEllipsis) {
        // One line, cut so that the ellipsis fits too.
        std::replace_if(text.begin(), text.end(), [](wchar_t c) { return c == L'\r' || c == L'\n'; }, L' ');
        Line line{text, Width(dc, text, 0, text.size()), 0};
        if (line.width > block.wrapWidth) {
            const int room = block.wrapWidth - Width(dc, kEllipsis, 0, 1);
            const std::vector<int> dx = Advances(dc, text, 0, text.size());
            std::size_t keep = 0;
            while (keep < dx.size() && dx[keep] <= room) ++keep;
            line.text = text.substr(0, keep) + kEllipsis;
            line.width = Width(dc, line.text, 0, line.text.size());
        }
        lines.push_back(std::move(line));
    } else {
        std::size_t at = 0;
        while (true) {
            std::size_t end = text.find_first_of(L"\r\n", at);
            if (end == std::wstring::npos) end = text.size();
            if (block.wrapWidth > 0 && end > at) {
                Wrap(dc, text, at, end, block.wrapWidth, lines);
            } else {
                lines.push_back({text.substr(at, end - at), Width(dc, text, at, end), 0});
            }
            if (end == text.size()) break;
            at = end + (text[end] == L'\r' && end + 1 < text.size() && text[end + 1] == L'\n' ? 2 : 1);
        }
    }
    if (block.wrapWidth > 0) {
        for (Line& line : lines) {
            if (block.align == 1) line.x = (block.wrapWidth - line.width) / 2;
            if (block.align == 2) line.x = block.wrapWidth - line.width;
        }
    }
    return lines;
}

CSize Extent(const std::vector<Line>& lines, const Font& f) {
    int width = 0;
    for (const Line& line : lines) width = std::max(width, line.x + line.width);
    return {std::max(width, 0), static_cast<int>(lines.size()) * f.cell};
}

}  // namespace

CSize MeasureText(const TextBlock& block) {
    TextSystem& sys = System();
    std::lock_guard lock(sys.mutex);
    const Font f = Select(sys, block.font);
    return Extent(Layout(sys.dc, block), f);
}

void DrawTextBlock(Surface& surface, const CRect& clip, CPoint origin, const TextBlock& block, COLORREF color) {
    CRect visible;
    if (surface.IsEmpty() || !visible.IntersectRect(clip, CRect(0, 0, surface.Width(), surface.Height()))) return;
    TextSystem& sys = System();
    std::lock_guard lock(sys.mutex);
    const Font f = Select(sys, block.font);
    const std::vector<Line> lines = Layout(sys.dc, block);
    // Only the pixels the text can reach are copied: its extent, with a cell of room on
    // every side for glyphs that overhang it.
    const CSize extent = Extent(lines, f);
    const CRect reach(origin.x - f.cell, origin.y - f.cell, origin.x + extent.cx + f.cell, origin.y + extent.cy + f.cell);
    if (!visible.IntersectRect(visible, reach) || !sys.Scratch(visible.Width(), visible.Height())) return;

    // The pixels under the text into the scratch bitmap, whose origin is the visible
    // rectangle's corner.
    const auto copy = [&](bool in) {
        for (int y = 0; y < visible.Height(); ++y) {
            std::uint32_t* row = surface.Row(visible.top + y) + visible.left;
            std::uint32_t* scratch = sys.scratchBits + static_cast<std::size_t>(y) * sys.scratchWidth;
            if (in) {
                std::copy(row, row + visible.Width(), scratch);
            } else {
                for (int x = 0; x < visible.Width(); ++x) row[x] = scratch[x] & 0xFFFFFFu;
            }
        }
    };
    copy(true);
    ::SetViewportOrgEx(sys.dc, -visible.left, -visible.top, nullptr);
    ::SelectClipRgn(sys.dc, nullptr);
    ::IntersectClipRect(sys.dc, visible.left, visible.top, visible.right, visible.bottom);
    ::SetBkMode(sys.dc, TRANSPARENT);
    ::SetTextColor(sys.dc, color);
    ::SetTextAlign(sys.dc, TA_BASELINE | TA_LEFT | TA_NOUPDATECP);
    for (std::size_t i = 0; i < lines.size(); ++i) {
        const Line& line = lines[i];
        if (line.text.empty()) continue;
        ::TextOutW(sys.dc, origin.x + line.x, origin.y + static_cast<int>(i) * f.cell + f.ascent, line.text.data(),
                   static_cast<int>(line.text.size()));
    }
    ::GdiFlush();
    ::SelectClipRgn(sys.dc, nullptr);
    ::SetViewportOrgEx(sys.dc, 0, 0, nullptr);
    copy(false);
}

TEXTMETRICW GetFontMetrics(const LOGFONTW* font) {
    TextSystem& sys = System();
    std::lock_guard lock(sys.mutex);
    const Font f = Select(sys, font);
    TEXTMETRICW tm;
    tm.tmHeight = f.cell;
    tm.tmAscent = f.ascent;
    tm.tmDescent = f.cell - f.ascent;
    tm.tmInternalLeading = 0;  // the cell is the em box
    // A Song face: half-width Latin letters, full-width ideographs.
    tm.tmAveCharWidth = Width(sys.dc, L"x", 0, 1);
    tm.tmMaxCharWidth = std::max(tm.tmAveCharWidth, static_cast<LONG>(Width(sys.dc, L"\u4E2D", 0, 1)));
    tm.tmWeight = font ? font->lfWeight : FW_NORMAL;
    return tm;
}

namespace {

// The English family name of the face's own name table (nameID 1 of the Windows
// platform), "" when it has none.
std::string FamilyFromNameTable(::HDC dc) {
    constexpr DWORD kNameTag = 0x656D616E;  // "name", as GetFontData takes a tag
    const DWORD size = ::GetFontData(dc, kNameTag, 0, nullptr, 0);
    if (size == GDI_ERROR || size < 6) return {};
    std::vector<std::uint8_t> table(size);
    if (::GetFontData(dc, kNameTag, 0, table.data(), size) != size) return {};
    const auto u16 = [&](std::size_t at) { return at + 2 <= table.size() ? (table[at] << 8) | table[at + 1] : 0; };
    const std::size_t count = static_cast<std::size_t>(u16(2));
    const std::size_t strings = static_cast<std::size_t>(u16(4));
    std::string best;
    for (std::size_t i = 0; i < count; ++i) {
        const std::size_t record = 6 + 12 * i;
        if (record + 12 > table.size()) break;
        if (u16(record) != 3 || u16(record + 6) != 1) continue;
        const std::size_t length = static_cast<std::size_t>(u16(record + 8));
        const std::size_t offset = strings + static_cast<std::size_t>(u16(record + 10));
        if (offset + length > table.size()) continue;
        WString name;
        for (std::size_t at = offset; at + 1 < offset + length; at += 2)
            name.push_back(static_cast<char16_t>((table[at] << 8) | table[at + 1]));
        if (u16(record + 4) == 0x409) return Utf16ToUtf8(name);
        if (best.empty()) best = Utf16ToUtf8(name);
    }
    return best;
}

}  // namespace

std::string ResolvedFamily(const LOGFONTW* font) {
    TextSystem& sys = System();
    std::lock_guard lock(sys.mutex);
    Select(sys, font);
    // The family of the face GDI really took (the replacement under Wine, which keeps
    // the name asked for in its metrics), read from the face's own data.
    if (std::string family = FamilyFromNameTable(sys.dc); !family.empty()) return family;
    wchar_t face[LF_FACESIZE] = {};
    const int length = ::GetTextFaceW(sys.dc, LF_FACESIZE, face);
    return length > 0 ? Utf16ToUtf8(FromWide(face, std::wcslen(face))) : std::string();
}

}  // namespace halvex
