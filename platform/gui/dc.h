// The device context: drawing onto a Surface with the method names and pixel rules of
// MFC's CDC. Lines and fills are drawn by hand, exact to the pixel and without
// antialiasing: a line leaves out its end point, a rectangle covers left..right-1 and
// top..bottom-1. Text goes through Pango (fontconfig faces, antialiased).
//
// Coordinates: a logical point p lands on the surface pixel
//   p + device origin + viewport origin.
// The device origin and the device clip are set by the window layer (where a child
// window sits in its top-level window's surface, and which part of it is visible);
// they are not part of the saved state. Clip rectangles given to IntersectClipRect are
// logical; regions given to SelectClipRgn are relative to the device origin, as Windows
// regions are relative to the window.
#pragma once

#include <memory>
#include <vector>

#include "platform/gui/gdi.h"
#include "platform/gui/surface.h"
#include "platform/text.h"

namespace halvex {

class CDC;
using HDC = CDC*;

// Background modes.
inline constexpr int TRANSPARENT = 1;
inline constexpr int OPAQUE = 2;
// Raster operations.
inline constexpr DWORD SRCCOPY = 0x00CC0020;
inline constexpr DWORD PATCOPY = 0x00F00021;
inline constexpr DWORD BLACKNESS = 0x00000042;
inline constexpr DWORD WHITENESS = 0x00FF0062;
// Stretch modes: how StretchBlt combines the source pixels that collapse onto one
// destination pixel when it shrinks.
inline constexpr int BLACKONWHITE = 1;  // AND: dark pixels win (the default)
inline constexpr int WHITEONBLACK = 2;  // OR: light pixels win
inline constexpr int COLORONCOLOR = 3;  // one pixel is kept, the others are dropped
inline constexpr int HALFTONE = 4;      // the average
inline constexpr int STRETCH_ANDSCANS = BLACKONWHITE;
inline constexpr int STRETCH_ORSCANS = WHITEONBLACK;
inline constexpr int STRETCH_DELETESCANS = COLORONCOLOR;
inline constexpr int STRETCH_HALFTONE = HALFTONE;
// Region results (GetClipBox, IntersectClipRect, SelectClipRgn).
inline constexpr int RGN_ERROR = 0;
// DrawText formats.
inline constexpr UINT DT_LEFT = 0x0;
inline constexpr UINT DT_TOP = 0x0;
inline constexpr UINT DT_CENTER = 0x1;
inline constexpr UINT DT_RIGHT = 0x2;
inline constexpr UINT DT_VCENTER = 0x4;
inline constexpr UINT DT_BOTTOM = 0x8;
inline constexpr UINT DT_WORDBREAK = 0x10;
inline constexpr UINT DT_SINGLELINE = 0x20;
inline constexpr UINT DT_NOCLIP = 0x100;
inline constexpr UINT DT_CALCRECT = 0x400;
inline constexpr UINT DT_NOPREFIX = 0x800;
inline constexpr UINT DT_END_ELLIPSIS = 0x8000;

class CDC {
public:
    // A device context without a surface; CreateCompatibleDC makes it a memory DC.
    CDC();
    // A device context over a window's surface (not owned; it must outlive the DC).
    explicit CDC(Surface* surface);
    CDC(const CDC&) = delete;
    CDC& operator=(const CDC&) = delete;
    virtual ~CDC();

    // ---- set up ----
    // A memory DC holding a 1 x 1 bitmap until a bitmap is selected (dc may be null).
    BOOL CreateCompatibleDC(CDC* dc);
    BOOL DeleteDC();
    HDC GetSafeHdc() { return this; }
    static CDC* FromHandle(HDC dc) { return dc; }
    // The surface drawn on: the window's, or the selected bitmap's.
    Surface* GetSurface() const;
    // Set by the window layer (surface coordinates).
    void SetDeviceOrigin(CPoint origin) { deviceOrigin_ = origin; }
    CPoint GetDeviceOrigin() const { return deviceOrigin_; }
    void SetDeviceClip(const CRect& surfaceRect);  // the whole surface when never set

    // ---- objects ----
    HGDIOBJ SelectObject(HGDIOBJ object);  // the previous object of that kind, nullptr on failure
    HPEN SelectObject(CPen* pen) { return static_cast<HPEN>(SelectObject(pen->m_hObject)); }
    HBRUSH SelectObject(CBrush* brush) { return static_cast<HBRUSH>(SelectObject(brush->m_hObject)); }
    HFONT SelectObject(CFont* font) { return static_cast<HFONT>(SelectObject(font->m_hObject)); }
    // Only a memory DC takes a bitmap.
    HBITMAP SelectObject(CBitmap* bitmap) { return static_cast<HBITMAP>(SelectObject(bitmap->m_hObject)); }
    HGDIOBJ SelectStockObject(int index) { return SelectObject(GetStockObject(index)); }
    HPEN GetCurrentPen() const { return state_.pen; }
    HBRUSH GetCurrentBrush() const { return state_.brush; }
    HFONT GetCurrentFont() const { return state_.font; }
    HBITMAP GetCurrentBitmap() const { return state_.bitmap; }

    // ---- state ----
    int SaveDC();                 // the saved level (1, 2, ...), 0 on failure
    BOOL RestoreDC(int savedDC);  // a level, or -1 for the last saved one
    COLORREF SetTextColor(COLORREF color);
    COLORREF GetTextColor() const { return state_.textColor; }
    COLORREF SetBkColor(COLORREF color);
    COLORREF GetBkColor() const { return state_.bkColor; }
    int SetBkMode(int mode);
    int GetBkMode() const { return state_.bkMode; }
    // The previous mode; 0 for a mode that does not exist.
    int SetStretchBltMode(int mode);
    int GetStretchBltMode() const { return state_.stretchMode; }
    CPoint SetViewportOrg(int x, int y);
    CPoint SetViewportOrg(POINT p) { return SetViewportOrg(p.x, p.y); }
    CPoint OffsetViewportOrg(int dx, int dy);
    CPoint GetViewportOrg() const { return state_.viewportOrg; }

    // ---- clipping ----
    int IntersectClipRect(int left, int top, int right, int bottom);
    int IntersectClipRect(LPCRECT rect) { return IntersectClipRect(rect->left, rect->top, rect->right, rect->bottom); }
    // nullptr removes the clip set by the program (the device clip stays).
    int SelectClipRgn(CRgn* region) { return SelectClipRgn(region ? static_cast<HRGN>(region->m_hObject) : nullptr); }
    int SelectClipRgn(HRGN region);
    int GetClipBox(LPRECT rect) const;  // logical; NULLREGION, SIMPLEREGION

    // ---- lines and shapes ----
    CPoint MoveTo(int x, int y);
    CPoint MoveTo(POINT p) { return MoveTo(p.x, p.y); }
    BOOL LineTo(int x, int y);  // the end point is not drawn
    BOOL LineTo(POINT p) { return LineTo(p.x, p.y); }
    CPoint GetCurrentPosition() const { return state_.position; }
    // Outline with the pen, inside with the brush.
    BOOL Rectangle(int left, int top, int right, int bottom);
    BOOL Rectangle(LPCRECT r) { return Rectangle(r->left, r->top, r->right, r->bottom); }
    BOOL RoundRect(int left, int top, int right, int bottom, int ellipseWidth, int ellipseHeight);
    BOOL RoundRect(LPCRECT r, POINT ellipse) { return RoundRect(r->left, r->top, r->right, r->bottom, ellipse.x, ellipse.y); }
    void FillRect(LPCRECT rect, CBrush* brush) { FillRect(rect, static_cast<HBRUSH>(brush->m_hObject)); }
    void FillRect(LPCRECT rect, HBRUSH brush);
    // As in MFC, this also makes the colour the background colour.
    void FillSolidRect(LPCRECT rect, COLORREF color);
    void FillSolidRect(int x, int y, int cx, int cy, COLORREF color);
    COLORREF SetPixel(int x, int y, COLORREF color);
    COLORREF GetPixel(int x, int y) const;

    // ---- bitmaps ----
    BOOL BitBlt(int x, int y, int width, int height, CDC* src, int xSrc, int ySrc, DWORD rop);
    // Enlarging repeats source pixels; shrinking combines the source pixels of each
    // destination pixel by the stretch mode. Negative sizes (mirroring) are not
    // supported and fail.
    BOOL StretchBlt(int x, int y, int width, int height, CDC* src, int xSrc, int ySrc,
                    int srcWidth, int srcHeight, DWORD rop);
    // A stretch to the nearest pixel that leaves out the source pixels of the key
    // colour; the stretch mode does not apply.
    BOOL TransparentBlt(int x, int y, int width, int height, CDC* src, int xSrc, int ySrc,
                        int srcWidth, int srcHeight, UINT transparentColor);

    // ---- text ----
    // Top-left aligned; OPAQUE mode fills the text extent with the background colour.
    BOOL TextOut(int x, int y, WStringView text);
    BOOL TextOut(int x, int y, const char16_t* text, int count) { return TextOut(x, y, WStringView(text, count)); }
    BOOL GetTextExtentPoint32(const char16_t* text, int count, SIZE* size) const;
    CSize GetTextExtent(WStringView text) const;
    BOOL GetTextMetrics(TEXTMETRICW* metrics) const;
    // DT_LEFT/CENTER/RIGHT, DT_TOP/VCENTER/BOTTOM (single line), DT_SINGLELINE,
    // DT_WORDBREAK, DT_NOCLIP, DT_CALCRECT, DT_NOPREFIX ("&" marks nothing and is dropped
    // otherwise, "&&" is "&"), DT_END_ELLIPSIS. The height of the text drawn.
    int DrawText(WStringView text, LPRECT rect, UINT format);

private:
    struct State {
        HPEN pen = nullptr;
        HBRUSH brush = nullptr;
        HFONT font = nullptr;
        HBITMAP bitmap = nullptr;
        COLORREF textColor = 0;
        COLORREF bkColor = 0xFFFFFF;
        int bkMode = OPAQUE;
        int stretchMode = BLACKONWHITE;
        CPoint position;
        CPoint viewportOrg;
        bool hasClip = false;
        CRect clip;  // relative to the device origin
    };

    void InitDefaults();
    void Hold(const State& s);
    void Release(const State& s);
    CPoint Offset() const { return deviceOrigin_ + state_.viewportOrg; }
    CRect EffectiveClip() const;  // surface coordinates
    void FillSurfaceRect(CRect surfaceRect, COLORREF color);
    void PlotLine(CPoint from, CPoint to);  // logical, end point left out
    // stretchMode 0: nearest pixel (and the key colour left out when useKey).
    BOOL Blit(int x, int y, int width, int height, CDC* src, int xSrc, int ySrc, int srcWidth,
              int srcHeight, bool useKey, COLORREF key, int stretchMode = 0);

    Surface* window_ = nullptr;  // a window's surface, not owned
    bool memory_ = false;
    HBITMAP ownBitmap_ = nullptr;  // the 1 x 1 bitmap of a fresh memory DC
    CPoint deviceOrigin_;
    bool hasDeviceClip_ = false;
    CRect deviceClip_;
    State state_;
    std::vector<State> saved_;
};

}  // namespace halvex
