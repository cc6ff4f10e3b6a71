// The drawing objects of the window layer, in the shape of Windows GDI and MFC:
// colours, points, sizes and rectangles, pens, brushes, fonts, bitmaps and
// rectangular regions. Handles (HPEN, HBRUSH, ...) are pointers to the object data;
// the MFC-style classes (CPen, CBrush, ...) own one handle each and delete it when
// they are destroyed. An object selected into a device context stays alive until it
// is deselected, even when it is deleted in the meantime.
#pragma once

#include <algorithm>
#include <cstdint>
#include <functional>
#include <iterator>
#include <memory>
#include <span>

#include "platform/gui/surface.h"
#include "platform/text.h"

namespace halvex {

// ---- basic Windows types ---------------------------------------------------------

using BOOL = int;
using BYTE = std::uint8_t;
using WORD = std::uint16_t;
using DWORD = std::uint32_t;
using UINT = unsigned int;
using LONG = int;

inline constexpr COLORREF RGB(int r, int g, int b) {
    return static_cast<COLORREF>((r & 0xFF) | ((g & 0xFF) << 8) | ((b & 0xFF) << 16));
}
inline constexpr BYTE GetRValue(COLORREF c) { return static_cast<BYTE>(c & 0xFF); }
inline constexpr BYTE GetGValue(COLORREF c) { return static_cast<BYTE>((c >> 8) & 0xFF); }
inline constexpr BYTE GetBValue(COLORREF c) { return static_cast<BYTE>((c >> 16) & 0xFF); }
inline constexpr COLORREF CLR_INVALID = 0xFFFFFFFF;

// number * numerator / denominator, rounded half away from zero; -1 when dividing by 0.
inline constexpr int MulDiv(int number, int numerator, int denominator) {
    if (denominator == 0) return -1;
    std::int64_t p = static_cast<std::int64_t>(number) * numerator;
    std::int64_t d = denominator;
    if (d < 0) { p = -p; d = -d; }
    return static_cast<int>(p >= 0 ? (p + d / 2) / d : -((-p + d / 2) / d));
}

// ---- points, sizes, rectangles -----------------------------------------------------

struct POINT { LONG x; LONG y; };
struct SIZE { LONG cx; LONG cy; };
struct RECT { LONG left; LONG top; LONG right; LONG bottom; };
using LPRECT = RECT*;
using LPCRECT = const RECT*;

class CPoint : public POINT {
public:
    constexpr CPoint() : POINT{0, 0} {}
    constexpr CPoint(int x0, int y0) : POINT{x0, y0} {}
    constexpr CPoint(POINT p) : POINT(p) {}
    void Offset(int dx, int dy) { x += dx; y += dy; }
    friend constexpr bool operator==(const CPoint& a, const CPoint& b) { return a.x == b.x && a.y == b.y; }
    friend constexpr CPoint operator+(CPoint a, CPoint b) { return {a.x + b.x, a.y + b.y}; }
    friend constexpr CPoint operator-(CPoint a, CPoint b) { return {a.x - b.x, a.y - b.y}; }
};

class CSize : public SIZE {
public:
    constexpr CSize() : SIZE{0, 0} {}
    constexpr CSize(int cx0, int cy0) : SIZE{cx0, cy0} {}
    constexpr CSize(SIZE s) : SIZE(s) {}
    friend constexpr bool operator==(const CSize& a, const CSize& b) { return a.cx == b.cx && a.cy == b.cy; }
};

class CRect : public RECT {
public:
    constexpr CRect() : RECT{0, 0, 0, 0} {}
    constexpr CRect(int l, int t, int r, int b) : RECT{l, t, r, b} {}
    constexpr CRect(const RECT& r) : RECT(r) {}
    constexpr CRect(CPoint topLeft, CSize size)
        : RECT{topLeft.x, topLeft.y, topLeft.x + size.cx, topLeft.y + size.cy} {}
    constexpr CRect(CPoint topLeft, CPoint bottomRight)
        : RECT{topLeft.x, topLeft.y, bottomRight.x, bottomRight.y} {}

    constexpr int Width() const { return right - left; }
    constexpr int Height() const { return bottom - top; }
    constexpr CSize Size() const { return {Width(), Height()}; }
    constexpr CPoint TopLeft() const { return {left, top}; }
    constexpr CPoint BottomRight() const { return {right, bottom}; }
    constexpr CPoint CenterPoint() const { return {(left + right) / 2, (top + bottom) / 2}; }
    constexpr bool IsRectEmpty() const { return right <= left || bottom <= top; }
    constexpr bool IsRectNull() const { return left == 0 && top == 0 && right == 0 && bottom == 0; }
    // Right and bottom edges are outside, as in Windows.
    constexpr bool PtInRect(POINT p) const { return p.x >= left && p.x < right && p.y >= top && p.y < bottom; }

    void SetRect(int l, int t, int r, int b) { left = l; top = t; right = r; bottom = b; }
    void SetRectEmpty() { SetRect(0, 0, 0, 0); }
    void OffsetRect(int dx, int dy) { left += dx; right += dx; top += dy; bottom += dy; }
    void OffsetRect(POINT p) { OffsetRect(p.x, p.y); }
    void OffsetRect(SIZE s) { OffsetRect(s.cx, s.cy); }
    void InflateRect(int dx, int dy) { left -= dx; top -= dy; right += dx; bottom += dy; }
    void InflateRect(int l, int t, int r, int b) { left -= l; top -= t; right += r; bottom += b; }
    void DeflateRect(int dx, int dy) { InflateRect(-dx, -dy); }
    void DeflateRect(int l, int t, int r, int b) { InflateRect(-l, -t, -r, -b); }
    void DeflateRect(const RECT& r) { DeflateRect(r.left, r.top, r.right, r.bottom); }
    void MoveToXY(int x, int y) { OffsetRect(x - left, y - top); }
    void MoveToXY(POINT p) { MoveToXY(p.x, p.y); }
    void NormalizeRect();
    // Intersection of a and b; false (and an empty rectangle) when they do not meet.
    BOOL IntersectRect(const RECT& a, const RECT& b);
    // Smallest rectangle holding both; empty rectangles are ignored.
    BOOL UnionRect(const RECT& a, const RECT& b);
    BOOL EqualRect(const RECT& r) const {
        return left == r.left && top == r.top && right == r.right && bottom == r.bottom;
    }
    friend bool operator==(const CRect& a, const CRect& b) { return a.EqualRect(b); }
    CRect operator&(const RECT& r) const { CRect out; out.IntersectRect(*this, r); return out; }

    operator LPRECT() { return this; }
    operator LPCRECT() const { return this; }
};

// ---- GDI objects ---------------------------------------------------------------------

enum class GdiKind { Pen, Brush, Font, Bitmap, Region };

// Pen styles.
inline constexpr int PS_SOLID = 0;
inline constexpr int PS_NULL = 5;
// Brush styles.
inline constexpr UINT BS_SOLID = 0;
inline constexpr UINT BS_NULL = 1;
inline constexpr UINT BS_HOLLOW = BS_NULL;
// Font weights.
inline constexpr LONG FW_NORMAL = 400;
inline constexpr LONG FW_BOLD = 700;
inline constexpr BYTE DEFAULT_CHARSET = 1;
inline constexpr BYTE GB2312_CHARSET = 134;
inline constexpr int LF_FACESIZE = 32;

struct LOGFONTW {
    LONG lfHeight = 0;  // < 0: character height in pixels; > 0: cell height; 0: default
    LONG lfWidth = 0;
    LONG lfEscapement = 0;
    LONG lfOrientation = 0;
    LONG lfWeight = FW_NORMAL;
    BYTE lfItalic = 0;
    BYTE lfUnderline = 0;
    BYTE lfStrikeOut = 0;
    BYTE lfCharSet = DEFAULT_CHARSET;
    char16_t lfFaceName[LF_FACESIZE] = {};
};

struct TEXTMETRICW {
    LONG tmHeight = 0;
    LONG tmAscent = 0;
    LONG tmDescent = 0;
    LONG tmInternalLeading = 0;
    LONG tmExternalLeading = 0;
    LONG tmAveCharWidth = 0;
    LONG tmMaxCharWidth = 0;
    LONG tmWeight = 0;
};

// The screen of this layer: 96 dots per inch.
inline constexpr int kScreenDpi = 96;
// lfHeight for a font of the given size in points (9 -> -12).
inline constexpr LONG PointsToHeight(int points) { return -MulDiv(points, kScreenDpi, 72); }
// The face and size of dialogs and of DEFAULT_GUI_FONT: "宋体", 9 points.
inline constexpr char16_t kDefaultFaceName[] = u"\u5B8B\u4F53";
inline constexpr int kDefaultPointSize = 9;
// The font of a device context with none selected: the dialogs' font.
inline LOGFONTW DefaultFont() {
    LOGFONTW lf;
    lf.lfHeight = PointsToHeight(kDefaultPointSize);
    std::copy(std::begin(kDefaultFaceName), std::end(kDefaultFaceName), lf.lfFaceName);
    return lf;
}
// SYSTEM_FONT, the font a device context starts with: the system font of a Chinese
// system, a bold Song face in a 16-pixel cell (16 pixels an ideograph, 8 a Latin
// letter), larger than the dialogs' font.
inline constexpr char16_t kSystemFaceName[] = u"System";
inline constexpr LONG kSystemFontHeight = 16;

struct GdiObjectData {
    explicit GdiObjectData(GdiKind k) : kind(k) {}
    virtual ~GdiObjectData() = default;
    GdiKind kind;
    bool stock = false;         // stock objects are never deleted
    int selections = 0;         // how many device-context states hold it
    bool deletePending = false; // deleted while selected: freed on the last deselection
};
struct PenData : GdiObjectData {
    PenData() : GdiObjectData(GdiKind::Pen) {}
    int style = PS_SOLID;
    int width = 0;
    COLORREF color = 0;
};
struct BrushData : GdiObjectData {
    BrushData() : GdiObjectData(GdiKind::Brush) {}
    UINT style = BS_SOLID;
    COLORREF color = 0;
};
struct FontData : GdiObjectData {
    FontData() : GdiObjectData(GdiKind::Font) {}
    LOGFONTW logFont;
};
struct BitmapData : GdiObjectData {
    BitmapData() : GdiObjectData(GdiKind::Bitmap) {}
    std::shared_ptr<Surface> pixels;  // never null
};
struct RegionData : GdiObjectData {
    RegionData() : GdiObjectData(GdiKind::Region) {}
    CRect rect;  // regions of this layer are rectangles
};

using HGDIOBJ = GdiObjectData*;
using HPEN = PenData*;
using HBRUSH = BrushData*;
using HFONT = FontData*;
using HBITMAP = BitmapData*;
using HRGN = RegionData*;

// Stock objects.
inline constexpr int WHITE_BRUSH = 0;
inline constexpr int LTGRAY_BRUSH = 1;
inline constexpr int GRAY_BRUSH = 2;
inline constexpr int DKGRAY_BRUSH = 3;
inline constexpr int BLACK_BRUSH = 4;
inline constexpr int NULL_BRUSH = 5;
inline constexpr int HOLLOW_BRUSH = NULL_BRUSH;
inline constexpr int WHITE_PEN = 6;
inline constexpr int BLACK_PEN = 7;
inline constexpr int NULL_PEN = 8;
inline constexpr int SYSTEM_FONT = 13;
inline constexpr int DEFAULT_GUI_FONT = 17;
HGDIOBJ GetStockObject(int index);  // nullptr for an unknown index

HPEN CreatePen(int style, int width, COLORREF color);
HBRUSH CreateSolidBrush(COLORREF color);
HFONT CreateFontIndirectW(const LOGFONTW* logFont);
// Font of the given size in points (9 for 9 points), face and weight.
HFONT CreatePointFont(int points, WStringView faceName, LONG weight = FW_NORMAL);
HRGN CreateRectRgn(int left, int top, int right, int bottom);
HRGN CreateRectRgnIndirect(const RECT* rect);
// A 32-bit bitmap, black; nullptr for an impossible size.
HBITMAP CreateBitmap(int width, int height);
// Frees the object; stock objects and nullptr are ignored (true); an object still
// selected into a device context is freed when it is deselected.
BOOL DeleteObject(HGDIOBJ object);

// System colours.
inline constexpr int COLOR_WINDOW = 5;
inline constexpr int COLOR_WINDOWTEXT = 8;
inline constexpr int COLOR_BTNFACE = 15;
inline constexpr int COLOR_3DFACE = COLOR_BTNFACE;
inline constexpr int COLOR_GRAYTEXT = 17;
inline constexpr int COLOR_BTNTEXT = 18;
COLORREF GetSysColor(int index);

// ---- bitmaps ---------------------------------------------------------------------

// Where bitmap resources come from: the resource table fills this in at start. The
// bytes are a BMP file or a packed DIB (BITMAPINFOHEADER, colour table, pixels), as a
// resource compiler embeds it; an empty span means no such resource.
using BitmapResourceLookup = std::function<std::span<const std::uint8_t>(int id)>;
void SetBitmapResourceLookup(BitmapResourceLookup lookup);

// A bitmap resource by id; nullptr when there is none or it is not a readable bitmap.
HBITMAP LoadBitmapResource(int id);
// A BMP file by its Windows path (LoadImage with LR_LOADFROMFILE | LR_CREATEDIBSECTION);
// nullptr when it is missing or not a readable bitmap.
HBITMAP LoadBitmapFile(WStringView windowsPath);

struct BITMAP {
    LONG bmType = 0;
    LONG bmWidth = 0;
    LONG bmHeight = 0;
    LONG bmWidthBytes = 0;
    WORD bmPlanes = 1;
    WORD bmBitsPixel = 32;
    void* bmBits = nullptr;
};

// ---- MFC-style owning wrappers --------------------------------------------------------

class CDC;

class CGdiObject {
public:
    CGdiObject() = default;
    CGdiObject(const CGdiObject&) = delete;
    CGdiObject& operator=(const CGdiObject&) = delete;
    virtual ~CGdiObject() { DeleteObject(); }

    HGDIOBJ GetSafeHandle() const { return m_hObject; }
    // Takes ownership of a handle (any held one is deleted first).
    BOOL Attach(HGDIOBJ object);
    HGDIOBJ Detach();
    BOOL DeleteObject();

    HGDIOBJ m_hObject = nullptr;
};

class CPen : public CGdiObject {
public:
    CPen() = default;
    CPen(int style, int width, COLORREF color) { CreatePen(style, width, color); }
    BOOL CreatePen(int style, int width, COLORREF color);
    operator HPEN() const { return static_cast<HPEN>(m_hObject); }
};

class CBrush : public CGdiObject {
public:
    CBrush() = default;
    explicit CBrush(COLORREF color) { CreateSolidBrush(color); }
    BOOL CreateSolidBrush(COLORREF color);
    operator HBRUSH() const { return static_cast<HBRUSH>(m_hObject); }
};

class CFont : public CGdiObject {
public:
    BOOL CreateFontIndirect(const LOGFONTW* logFont);
    // nPointSize in tenths of a point, as in MFC (90 = 9 points).
    BOOL CreatePointFont(int nPointSize, WStringView faceName, CDC* dc = nullptr);
    BOOL GetLogFont(LOGFONTW* logFont) const;
    operator HFONT() const { return static_cast<HFONT>(m_hObject); }
};

class CRgn : public CGdiObject {
public:
    BOOL CreateRectRgn(int left, int top, int right, int bottom);
    BOOL CreateRectRgnIndirect(const RECT* rect);
    int GetRgnBox(LPRECT rect) const;  // NULLREGION (1) or SIMPLEREGION (2); 0 without one
    operator HRGN() const { return static_cast<HRGN>(m_hObject); }
};
inline constexpr int NULLREGION = 1;
inline constexpr int SIMPLEREGION = 2;

class CBitmap : public CGdiObject {
public:
    // A bitmap resource by id (false when there is none).
    BOOL LoadBitmap(UINT id);
    // A BMP file by its Windows path (false when missing or unreadable).
    BOOL LoadFile(WStringView windowsPath);
    BOOL CreateCompatibleBitmap(CDC* dc, int width, int height);
    BOOL CreateBitmap(int width, int height);
    int GetBitmap(BITMAP* info) const;  // bytes filled in, 0 without a bitmap
    CSize GetSize() const;
    // The pixels (nullptr without a bitmap).
    Surface* GetSurface() const;
    operator HBITMAP() const { return static_cast<HBITMAP>(m_hObject); }
};

}  // namespace halvex
