/*
 * Draws lines, shapes, bitmaps and text in software onto a Surface, with the state and the return
 * values of a Windows device context. A drawing call adds Offset() to turn its coordinates into
 * surface coordinates, then cuts the result to EffectiveClip(); lines and shapes end in
 * FillSurfaceRect, bitmaps in Blit and text in DrawTextBlock. The target is either a surface the
 * caller passed in or, for a memory DC, the bitmap selected at the moment. Pens, brushes, fonts
 * and bitmaps are counted while a current or saved state holds them, so each stored copy of a
 * state must be matched by one release.
 */
#include "platform/gui/dc.h"

#include <algorithm>
#include <cstdlib>
#include <utility>

#include "platform/gui/text_render.h"

namespace halvex {

namespace {

void Retain(HGDIOBJ object) {
    if (object) ++object->selections;
}

// The counterpart of Retain. An object marked deletePending is freed when its last holder lets go,
// so the pointer must not be used after this call.
void Drop(HGDIOBJ object) {
    if (!object) return;
    --object->selections;
    if (object->selections == 0 && object->deletePending) delete object;
}

// The pixels of the first quadrant (bottom right) of an ellipse in a box of
// width x height, relative to the box: from the right end of the middle row down to
// the middle of the bottom row. Bresenham's method for ellipses after Alois Zingl,
// with integer steps only.
std::vector<CPoint> EllipseQuadrant(int width, int height) {
    // Coordinates run from 0 to width - 1, hence the radius terms use one less than the size. The
    // arithmetic is 64-bit because the products outgrow an int early: 8 * b * b passes 2^31 at a
    // height of about 16,400.
    const std::int64_t a = width - 1;
    const std::int64_t b = height - 1;
    const std::int64_t stepX = 8 * b * b;
    const std::int64_t stepY = 8 * a * a;
    std::int64_t dx = 4 * b * b * (1 - a);
    std::int64_t dy = 4 * a * a * (1 + (b % 2));
    std::int64_t err = dx + dy + a * a * (b % 2);
    std::vector<CPoint> points;
    CPoint p(static_cast<int>(a), height / 2);
    // For a 5 x 5 box the points are (4, 2), (4, 3), (3, 4) and (2, 4): from the middle row down
    // to the middle of the bottom row.
    while (p.x >= width / 2) {
        points.push_back(p);
        // Both tests use the error from before either step, so one round can move in x and y
        // together, as from (4, 3) to (3, 4) in a 5 x 5 box.
        const std::int64_t e2 = 2 * err;
        if (e2 >= dx) {
            --p.x;
            dx += stepX;
            err += dx;
        }
        if (e2 <= dy) {
            ++p.y;
            dy += stepY;
            err += dy;
        }
    }
    return points;
}

}  // namespace

// ---- set up ----------------------------------------------------------------------

CDC::CDC() { InitDefaults(); }

// The surface is kept as a plain pointer and not owned; it must outlive the drawing done through
// this DC.
CDC::CDC(Surface* surface) : window_(surface) { InitDefaults(); }

void CDC::InitDefaults() {
    state_.pen = static_cast<HPEN>(GetStockObject(BLACK_PEN));
    state_.brush = static_cast<HBRUSH>(GetStockObject(WHITE_BRUSH));
    state_.font = static_cast<HFONT>(GetStockObject(SYSTEM_FONT));
    // Takes the references that the destructor gives back through Release(state_).
    Hold(state_);
}

CDC::~CDC() {
    for (const State& s : saved_) Release(s);
    saved_.clear();
    Release(state_);
    if (ownBitmap_) {
        Drop(ownBitmap_);
        DeleteObject(ownBitmap_);
    }
}

// The argument is ignored, so null will do. Whatever the DC was attached to is let go first, which
// allows the call on a DC already in use. The new DC starts with a 1 x 1 bitmap, so a caller has
// to select a larger one before drawing anything of use.
BOOL CDC::CreateCompatibleDC(CDC*) {
    DeleteDC();
    window_ = nullptr;
    memory_ = true;
    ownBitmap_ = CreateBitmap(1, 1);
    Retain(ownBitmap_);
    state_.bitmap = ownBitmap_;
    return 1;
}

// Returns 0 when the DC has neither a surface nor a memory bitmap, as after an earlier DeleteDC.
// The current pen, brush and font stay held, because the object can be set up again; the
// destructor releases them.
BOOL CDC::DeleteDC() {
    if (!memory_ && !window_) return 0;
    for (const State& s : saved_) Release(s);
    saved_.clear();
    if (state_.bitmap) {
        Drop(state_.bitmap);
        state_.bitmap = nullptr;
    }
    if (ownBitmap_) {
        Drop(ownBitmap_);
        DeleteObject(ownBitmap_);
        ownBitmap_ = nullptr;
    }
    memory_ = false;
    window_ = nullptr;
    return 1;
}

// Null for a DC without a target, so callers have to check. A memory DC follows its selected
// bitmap: selecting another one redirects all later drawing.
Surface* CDC::GetSurface() const {
    if (memory_) return state_.bitmap ? state_.bitmap->pixels.get() : nullptr;
    return window_;
}

// Given in surface coordinates and kept outside the saved state, so neither SelectClipRgn nor
// RestoreDC can widen drawing beyond it.
void CDC::SetDeviceClip(const CRect& surfaceRect) {
    hasDeviceClip_ = true;
    deviceClip_ = surfaceRect;
}

void CDC::Hold(const State& s) {
    Retain(s.pen);
    Retain(s.brush);
    Retain(s.font);
    Retain(s.bitmap);
}

void CDC::Release(const State& s) {
    Drop(s.pen);
    Drop(s.brush);
    Drop(s.font);
    Drop(s.bitmap);
}

// ---- objects ---------------------------------------------------------------------

HGDIOBJ CDC::SelectObject(HGDIOBJ object) {
    if (!object) return nullptr;
    HGDIOBJ* slot = nullptr;
    switch (object->kind) {
        case GdiKind::Pen: slot = reinterpret_cast<HGDIOBJ*>(&state_.pen); break;
        case GdiKind::Brush: slot = reinterpret_cast<HGDIOBJ*>(&state_.brush); break;
        case GdiKind::Font: slot = reinterpret_cast<HGDIOBJ*>(&state_.font); break;
        case GdiKind::Bitmap:
            // A bitmap is the drawing target, so a DC on a window surface refuses it.
            if (!memory_) return nullptr;
            slot = reinterpret_cast<HGDIOBJ*>(&state_.bitmap);
            break;
        case GdiKind::Region:
            // The region's rectangle is copied into the state and the region is not counted as
            // held. The result is the region just passed in, not an earlier one.
            SelectClipRgn(static_cast<HRGN>(object));
            return object;
    }
    HGDIOBJ old = *slot;
    // The new object is counted before the old one is let go, so selecting the object already in
    // place cannot bring its count to zero.
    Retain(object);
    *slot = object;
    // The old object stays alive for the caller when it is still held elsewhere.
    if (old) --old->selections;
    // When the old object was waiting for deletion and this was its last hold, it is freed and
    // null is returned, so the caller gets no dead handle.
    if (old && old->selections == 0 && old->deletePending) {
        delete old;
        old = nullptr;
    }
    return old;
}

// ---- state -------------------------------------------------------------------------

int CDC::SaveDC() {
    // The saved copy gets references of its own, so an object selected out of the DC later
    // survives until the state is restored or dropped. The result is the depth, counted from 1, as
    // RestoreDC expects it.
    Hold(state_);
    saved_.push_back(state_);
    return static_cast<int>(saved_.size());
}

BOOL CDC::RestoreDC(int savedDC) {
    const int count = static_cast<int>(saved_.size());
    // A negative value counts back from the newest state: with three saved, -1 gives level 3 and
    // -3 gives level 1. Zero and anything out of range fail without a change.
    const int level = savedDC < 0 ? count + 1 + savedDC : savedDC;
    if (level < 1 || level > count) return 0;
    Release(state_);
    state_ = saved_[level - 1];
    // The states above the restored one are dropped with their references. With three saved,
    // RestoreDC(1) moves the first into place, releases the second and third and leaves the stack
    // empty.
    for (int i = level; i < count; ++i) Release(saved_[i]);
    saved_.resize(level - 1);  // the restored state keeps the references it held
    return 1;
}

COLORREF CDC::SetTextColor(COLORREF color) { return std::exchange(state_.textColor, color & 0xFFFFFF); }

COLORREF CDC::SetBkColor(COLORREF color) { return std::exchange(state_.bkColor, color & 0xFFFFFF); }

int CDC::SetBkMode(int mode) {
    // An unknown mode returns 0 and leaves the current one in place.
    if (mode != TRANSPARENT && mode != OPAQUE) return 0;
    return std::exchange(state_.bkMode, mode);
}

int CDC::SetStretchBltMode(int mode) {
    if (mode < BLACKONWHITE || mode > HALFTONE) return 0;
    return std::exchange(state_.stretchMode, mode);
}

CPoint CDC::SetViewportOrg(int x, int y) { return std::exchange(state_.viewportOrg, CPoint(x, y)); }

CPoint CDC::OffsetViewportOrg(int dx, int dy) {
    return SetViewportOrg(state_.viewportOrg.x + dx, state_.viewportOrg.y + dy);
}

// ---- clipping --------------------------------------------------------------------

CRect CDC::EffectiveClip() const {
    const Surface* s = GetSurface();
    if (!s) return {};
    CRect clip(0, 0, s->Width(), s->Height());
    if (hasDeviceClip_) clip = clip & deviceClip_;
    if (state_.hasClip) {
        CRect own = state_.clip;
        own.OffsetRect(deviceOrigin_);
        clip = clip & own;
    }
    return clip;
}

int CDC::IntersectClipRect(int left, int top, int right, int bottom) {
    CRect r(left, top, right, bottom);
    // Converted with the viewport origin of this moment, so moving the origin later does not move
    // the clip. With the origin at x = 10, a clip from 0 to 50 is stored as 10 to 60.
    r.OffsetRect(state_.viewportOrg);
    state_.clip = state_.hasClip ? (state_.clip & r) : r;
    if (state_.clip.IsRectEmpty()) state_.clip.SetRectEmpty();
    // Stays set even for an empty clip: that means nothing may be drawn, while a cleared flag
    // means no clip at all.
    state_.hasClip = true;
    return state_.clip.IsRectEmpty() ? NULLREGION : SIMPLEREGION;
}

// Null removes the DC's own clip, but the device clip stays in force. A region replaces the clip
// and is taken without adding the viewport origin, unlike the rectangle of IntersectClipRect.
int CDC::SelectClipRgn(HRGN region) {
    if (!region) {
        state_.hasClip = false;
        state_.clip.SetRectEmpty();
        return EffectiveClip().IsRectEmpty() ? NULLREGION : SIMPLEREGION;
    }
    state_.hasClip = true;
    state_.clip = region->rect;
    return region->rect.IsRectEmpty() ? NULLREGION : SIMPLEREGION;
}

int CDC::GetClipBox(LPRECT rect) const {
    CRect clip = EffectiveClip();
    if (clip.IsRectEmpty()) clip.SetRectEmpty();
    else clip.OffsetRect(-Offset().x, -Offset().y);
    if (rect) *rect = clip;
    return clip.IsRectEmpty() ? NULLREGION : SIMPLEREGION;
}

// ---- pixels ------------------------------------------------------------------------

void CDC::FillSurfaceRect(CRect r, COLORREF color) {
    Surface* s = GetSurface();
    if (!s) return;
    r = r & EffectiveClip();
    if (r.IsRectEmpty()) return;
    const std::uint32_t pixel = Surface::ToPixel(color);
    for (int y = r.top; y < r.bottom; ++y) std::fill(s->Row(y) + r.left, s->Row(y) + r.right, pixel);
}

COLORREF CDC::SetPixel(int x, int y, COLORREF color) {
    const CPoint p = CPoint(x, y) + Offset();
    FillSurfaceRect(CRect(p.x, p.y, p.x + 1, p.y + 1), color);
    return color & 0xFFFFFF;
}

// Reads at the offset position without regard to the clip, so a pixel that cannot be drawn on may
// still be read.
COLORREF CDC::GetPixel(int x, int y) const {
    const Surface* s = GetSurface();
    if (!s) return CLR_INVALID;
    const CPoint p = CPoint(x, y) + Offset();
    return s->GetPixel(p.x, p.y);
}

// ---- lines and shapes --------------------------------------------------------------

CPoint CDC::MoveTo(int x, int y) { return std::exchange(state_.position, CPoint(x, y)); }

// The position moves even when the pen draws nothing. A chain of calls sets each joint once,
// because a line leaves out its end and the next one starts there.
BOOL CDC::LineTo(int x, int y) {
    PlotLine(state_.position, CPoint(x, y));
    state_.position = CPoint(x, y);
    return 1;
}

// Bresenham from `from` to `to`, leaving out `to`; a pen wider than one pixel draws a
// square of its width around each point.
void CDC::PlotLine(CPoint from, CPoint to) {
    const HPEN pen = state_.pen;
    if (!pen || pen->style == PS_NULL) return;
    const int size = std::max(pen->width, 1);
    // Pixels to the left of and above the point. A width of 3 covers -1 to +1; a width of 4 covers
    // -1 to +2, the extra pixel going right and down. Width 0 counts as 1.
    const int before = (size - 1) / 2;
    const CPoint offset = Offset();
    const int dx = std::abs(to.x - from.x), sx = from.x < to.x ? 1 : -1;
    const int dy = -std::abs(to.y - from.y), sy = from.y < to.y ? 1 : -1;
    int err = dx + dy;
    CPoint p = from;
    // From (0, 0) to (4, 2) this sets (0, 0), (1, 1), (2, 1) and (3, 2). Equal end points set
    // nothing, which callers drawing closed outlines have to allow for.
    while (!(p == to)) {
        const CPoint q = p + offset;
        FillSurfaceRect(CRect(q.x - before, q.y - before, q.x - before + size, q.y - before + size), pen->color);
        const int e2 = 2 * err;
        if (e2 >= dy) { err += dy; p.x += sx; }
        if (e2 <= dx) { err += dx; p.y += sy; }
    }
}

BOOL CDC::Rectangle(int left, int top, int right, int bottom) {
    CRect r(left, top, right, bottom);
    r.NormalizeRect();
    if (r.IsRectEmpty()) return 1;
    const bool pen = state_.pen && state_.pen->style != PS_NULL;
    // The outline runs over the outermost pixels; without a pen the fill is one pixel
    // smaller to the right and bottom, as in Windows.
    if (state_.brush && state_.brush->style != BS_NULL) {
        CRect inside = pen ? CRect(r.left + 1, r.top + 1, r.right - 1, r.bottom - 1)
                           : CRect(r.left, r.top, r.right - 1, r.bottom - 1);
        inside.OffsetRect(Offset());
        FillSurfaceRect(inside, state_.brush->color);
    }
    if (pen) {
        // Four lines round the box, each starting at the corner the one before left out, so the
        // outline closes without a gap.
        const CPoint corners[4] = {{r.right - 1, r.bottom - 1}, {r.left, r.bottom - 1}, {r.left, r.top}, {r.right - 1, r.top}};
        for (int i = 0; i < 4; ++i) PlotLine(corners[i], corners[(i + 1) % 4]);
        // In a 1 x 1 rectangle the four corners are the same point and PlotLine sets nothing; this
        // fill supplies the pixel.
        if (r.Width() == 1 || r.Height() == 1) {  // a closed outline of one row or column
            const CPoint q = corners[0] + Offset();
            FillSurfaceRect(CRect(q.x, q.y, q.x + 1, q.y + 1), state_.pen->color);
        }
    }
    return 1;
}

BOOL CDC::RoundRect(int left, int top, int right, int bottom, int ellipseWidth, int ellipseHeight) {
    CRect r(left, top, right, bottom);
    r.NormalizeRect();
    if (r.IsRectEmpty()) return 1;
    // The corner ellipse cannot be larger than the box; when it is as large, the shape becomes a
    // full ellipse.
    const int ew = std::min(r.Width(), std::abs(ellipseWidth));
    const int eh = std::min(r.Height(), std::abs(ellipseHeight));
    // At a size of 2 or less there is no curve to draw, so the corners are square.
    if (ew <= 2 || eh <= 2) return Rectangle(left, top, right, bottom);

    // The outline: the four corner arcs, joined by straight lines, as one closed path.
    std::vector<CPoint> quadrant = EllipseQuadrant(ew, eh);
    std::vector<CPoint> path;
    // Moves the quadrant into the bottom right corner: its largest x, ew - 1, lands on the last
    // column, r.right - 1.
    for (const CPoint& q : quadrant) path.emplace_back(r.right - ew + q.x, r.bottom - eh + q.y);
    const std::size_t n = path.size();
    // bottom left: the mirror of bottom right, walked backwards
    for (std::size_t i = n; i-- > 0;) {
        // Mirrors across the vertical middle: in a box from 0 to 10, column 9 becomes 0. The loop
        // counts down from the old size because the path grows as it runs, and a mirror point
        // equal to the last one is skipped so that the path holds no doubled middle pixel.
        const CPoint m(r.left + r.right - 1 - path[i].x, path[i].y);
        if (!(m == path.back())) path.push_back(m);
    }
    const std::size_t half = path.size();
    // top half: the mirror of the bottom half, walked backwards
    for (std::size_t i = half; i-- > 0;) {
        const CPoint m(path[i].x, r.top + r.bottom - 1 - path[i].y);
        if (!(m == path.back())) path.push_back(m);
    }
    // The path is drawn as a loop back to its first point, so a repeated first point at the end is
    // taken off.
    if (path.size() > 1 && path.front() == path.back()) path.pop_back();

    if (state_.brush && state_.brush->style != BS_NULL) {
        // Inside: every row between the outline's left and right pixels.
        std::vector<int> minX(r.Height(), r.right), maxX(r.Height(), r.left - 1);
        // Each row starts with its left limit beyond its right one; rows the path does not touch
        // keep that order, which marks them as part of the straight sides.
        for (const CPoint& p : path) {
            const int row = p.y - r.top;
            minX[row] = std::min(minX[row], p.x);
            maxX[row] = std::max(maxX[row], p.x);
        }
        for (int row = 0; row < r.Height(); ++row) {
            if (maxX[row] < minX[row]) {  // a row of the straight sides
                minX[row] = r.left;
                maxX[row] = r.right - 1;
            }
            // Starts one past the left outline pixel and ends before the right one: limits of 2
            // and 9 fill columns 3 to 8.
            CRect span(minX[row] + 1, r.top + row, maxX[row], r.top + row + 1);
            span.OffsetRect(Offset());
            FillSurfaceRect(span, state_.brush->color);
        }
    }
    // Neighbouring points give the arcs, distant ones the straight sides; the index wraps to close
    // the outline.
    for (std::size_t i = 0; i < path.size(); ++i) PlotLine(path[i], path[(i + 1) % path.size()]);
    if (path.size() == 1) {
        const CPoint q = path[0] + Offset();
        if (state_.pen && state_.pen->style != PS_NULL) FillSurfaceRect(CRect(q.x, q.y, q.x + 1, q.y + 1), state_.pen->color);
    }
    return 1;
}

void CDC::FillRect(LPCRECT rect, HBRUSH brush) {
    if (!rect || !brush || brush->style == BS_NULL) return;
    CRect r(*rect);
    r.OffsetRect(Offset());
    FillSurfaceRect(r, brush->color);
}

void CDC::FillSolidRect(LPCRECT rect, COLORREF color) {
    if (!rect) return;
    // Leaves the background colour changed, as MFC does, so opaque text drawn later gets this
    // colour behind it.
    SetBkColor(color);
    CRect r(*rect);
    r.OffsetRect(Offset());
    FillSurfaceRect(r, color);
}

void CDC::FillSolidRect(int x, int y, int cx, int cy, COLORREF color) {
    const CRect r(x, y, x + cx, y + cy);
    FillSolidRect(&r, color);
}

// ---- bitmaps -------------------------------------------------------------------------

BOOL CDC::BitBlt(int x, int y, int width, int height, CDC* src, int xSrc, int ySrc, DWORD rop) {
    // A plain copy is a Blit with equal sizes and needs a source. The operations below do without
    // one, so `src` may be null for them; others return 0 and draw nothing.
    if (rop == SRCCOPY) return src ? Blit(x, y, width, height, src, xSrc, ySrc, width, height, false, 0) : 0;
    CRect r(x, y, x + width, y + height);
    r.NormalizeRect();
    r.OffsetRect(Offset());
    switch (rop) {
        case BLACKNESS: FillSurfaceRect(r, RGB(0, 0, 0)); return 1;
        case WHITENESS: FillSurfaceRect(r, RGB(255, 255, 255)); return 1;
        case PATCOPY:
            if (state_.brush && state_.brush->style != BS_NULL) FillSurfaceRect(r, state_.brush->color);
            return 1;
        default: return 0;
    }
}

BOOL CDC::StretchBlt(int x, int y, int width, int height, CDC* src, int xSrc, int ySrc, int srcWidth,
                     int srcHeight, DWORD rop) {
    if (rop != SRCCOPY || !src) return 0;
    return Blit(x, y, width, height, src, xSrc, ySrc, srcWidth, srcHeight, false, 0, state_.stretchMode);
}

BOOL CDC::TransparentBlt(int x, int y, int width, int height, CDC* src, int xSrc, int ySrc, int srcWidth,
                         int srcHeight, UINT transparentColor) {
    // A pixel that matches the key colour leaves the destination as it was; the comparison uses
    // the low 24 bits.
    if (!src) return 0;
    return Blit(x, y, width, height, src, xSrc, ySrc, srcWidth, srcHeight, true, transparentColor & 0xFFFFFF);
}

namespace {

// The source pixels [first, last) that land on destination pixel i of `size`, taken from
// `srcSize` source pixels. Shrinking with `combine`, every source pixel goes to exactly
// one destination pixel; otherwise the pixel is the one under the destination pixel's
// centre.
struct Span {
    int first;
    int last;
};
Span SourceSpan(std::int64_t i, int size, int srcSize, bool combine) {
    // Neighbouring spans share their bounds, so no source pixel is lost or used twice: 5 pixels
    // onto 2 give [0, 2) and [2, 5).
    if (combine && srcSize > size) return {static_cast<int>(i * srcSize / size), static_cast<int>((i + 1) * srcSize / size)};
    // Doubling the terms keeps the centre in integers. Enlarging 2 pixels to 4 picks 0, 0, 1, 1.
    const int centre = static_cast<int>(((2 * i + 1) * srcSize) / (2 * static_cast<std::int64_t>(size)));
    return {centre, centre + 1};
}

// The readable pixels of the box combined by the stretch mode; false when none is
// readable.
bool CombinePixels(const Surface& read, const CRect& readable, Span rows, Span cols, int mode, std::uint32_t* out) {
    // `all` collects the AND and starts with every bit set, `any` the OR and starts at zero. Both
    // are kept next to the colour sums, so one pass serves whichever mode is chosen.
    std::uint32_t all = 0xFFFFFFu, any = 0;
    std::uint64_t red = 0, green = 0, blue = 0, count = 0;
    for (int y = std::max(rows.first, readable.top); y < std::min(rows.last, readable.bottom); ++y) {
        const std::uint32_t* row = read.Row(y);
        for (int x = std::max(cols.first, readable.left); x < std::min(cols.last, readable.right); ++x) {
            const std::uint32_t p = row[x] & 0xFFFFFFu;
            all &= p;
            any |= p;
            red += (p >> 16) & 0xFF;
            green += (p >> 8) & 0xFF;
            blue += p & 0xFF;
            ++count;
        }
    }
    if (count == 0) return false;
    switch (mode) {
        case WHITEONBLACK: *out = any; break;
        case HALFTONE: {
            // Adding half the count rounds to nearest: a sum of 5 over 2 pixels gives 3.
            const auto mean = [&](std::uint64_t sum) { return static_cast<std::uint32_t>((sum + count / 2) / count); };
            *out = (mean(red) << 16) | (mean(green) << 8) | mean(blue);
            break;
        }
        // BLACKONWHITE ends here: the AND lets dark pixels win, as the OR above favours light
        // ones.
        default: *out = all; break;
    }
    return true;
}

}  // namespace

// Copies the source rectangle onto the destination rectangle. Source pixels outside
// the source surface leave the destination as it was.
BOOL CDC::Blit(int x, int y, int width, int height, CDC* src, int xSrc, int ySrc, int srcWidth,
               int srcHeight, bool useKey, COLORREF key, int stretchMode) {
    Surface* dst = GetSurface();
    Surface* from = src->GetSurface();
    // Negative sizes are refused, while a zero size or a target clipped away counts as success
    // with nothing drawn. `src` must not be null; the public functions check that first.
    if (!dst || !from || width < 0 || height < 0 || srcWidth < 0 || srcHeight < 0) return 0;
    if (width == 0 || height == 0 || srcWidth == 0 || srcHeight == 0) return 1;
    const CPoint d = CPoint(x, y) + Offset();
    const CPoint s = CPoint(xSrc, ySrc) + src->Offset();
    const CRect target = CRect(d.x, d.y, d.x + width, d.y + height) & EffectiveClip();
    if (target.IsRectEmpty()) return 1;
    const CRect readable = CRect(0, 0, from->Width(), from->Height()) & src->EffectiveClip();

    // Reading and writing the same surface: read from a copy.
    Surface copy;
    const Surface* read = from;
    // Without the copy, overlapping areas would read pixels this call has already overwritten. It
    // takes the whole surface, so a blit within one surface costs more than one between two.
    if (from == dst) {
        copy = *from;
        read = &copy;
    }
    // The remaining mode takes the single pixel under the centre even when shrinking.
    const bool combine = stretchMode == BLACKONWHITE || stretchMode == WHITEONBLACK || stretchMode == HALFTONE;
    const std::uint32_t keyPixel = Surface::ToPixel(key);
    for (int ty = target.top; ty < target.bottom; ++ty) {
        // Counted from the unclipped start of the destination, so a partly clipped picture is
        // scaled exactly like a fully visible one.
        Span rows = SourceSpan(ty - d.y, height, srcHeight, combine);
        rows = {rows.first + s.y, rows.last + s.y};
        std::uint32_t* dstRow = dst->Row(ty);
        for (int tx = target.left; tx < target.right; ++tx) {
            Span cols = SourceSpan(tx - d.x, width, srcWidth, combine);
            cols = {cols.first + s.x, cols.last + s.x};
            std::uint32_t pixel = 0;
            // One source pixel needs no combining. When it is not readable, the destination pixel
            // is skipped.
            if (rows.last - rows.first == 1 && cols.last - cols.first == 1) {
                if (!readable.PtInRect(CPoint(cols.first, rows.first))) continue;
                pixel = read->Row(rows.first)[cols.first] & 0xFFFFFFu;
            } else if (!CombinePixels(*read, readable, rows, cols, stretchMode, &pixel)) {
                continue;
            }
            // Compared after combining, so in a shrunken copy the key matches the resulting
            // colour, not the separate source pixels.
            if (useKey && pixel == keyPixel) continue;
            dstRow[tx] = pixel;
        }
    }
    return 1;
}

// ---- text --------------------------------------------------------------------------

BOOL CDC::TextOut(int x, int y, WStringView text) {
    Surface* s = GetSurface();
    if (!s) return 0;
    TextBlock block;
    block.text = text;
    block.font = state_.font ? &state_.font->logFont : nullptr;
    const CPoint p = CPoint(x, y) + Offset();
    const CSize size = MeasureText(block);
    // The background goes down before the glyphs, over the measured box of the text.
    if (state_.bkMode == OPAQUE) FillSurfaceRect(CRect(p, size), state_.bkColor);
    if (!text.empty()) DrawTextBlock(*s, EffectiveClip(), p, block, state_.textColor);
    return 1;
}

BOOL CDC::GetTextExtentPoint32(const char16_t* text, int count, SIZE* size) const {
    // Null text is accepted when the count is zero.
    if (!size || count < 0 || (!text && count > 0)) return 0;
    *size = GetTextExtent(WStringView(text ? text : u"", static_cast<std::size_t>(count)));
    return 1;
}

// Needs no surface. An "&" is measured as a character, while DrawText removes prefixes first, so
// the two can differ for the same string.
CSize CDC::GetTextExtent(WStringView text) const {
    TextBlock block;
    block.text = text;
    block.font = state_.font ? &state_.font->logFont : nullptr;
    return MeasureText(block);
}

BOOL CDC::GetTextMetrics(TEXTMETRICW* metrics) const {
    if (!metrics) return 0;
    *metrics = GetFontMetrics(state_.font ? &state_.font->logFont : nullptr);
    return 1;
}

int CDC::DrawText(WStringView text, LPRECT rect, UINT format) {
    if (!rect) return 0;
    // Mnemonic prefixes: "&&" is "&", a single "&" is dropped.
    WString shown;
    if (format & DT_NOPREFIX) {
        shown.assign(text);
    } else {
        for (std::size_t i = 0; i < text.size(); ++i) {
            if (text[i] == u'&') {
                // "A&&B &C" becomes "A&B C"; an "&" at the very end is dropped.
                if (i + 1 < text.size() && text[i + 1] == u'&') shown.push_back(u'&'), ++i;
                continue;
            }
            shown.push_back(text[i]);
        }
    }
    const CRect r(*rect);
    const bool single = (format & DT_SINGLELINE) != 0;
    // Line breaks become spaces one for one, so a "\r\n" pair leaves two.
    if (single) std::replace_if(shown.begin(), shown.end(), [](char16_t c) { return c == u'\r' || c == u'\n'; }, u' ');

    TextBlock block;
    block.text = shown;
    block.font = state_.font ? &state_.font->logFont : nullptr;
    const int align = (format & DT_CENTER) ? 1 : (format & DT_RIGHT) ? 2 : 0;
    // With a usable width, wrapping and alignment are left to the text block. Otherwise wrapWidth
    // is not set here, and the start position is worked out further down.
    if ((format & DT_WORDBREAK) && !single && r.Width() > 0) {
        block.wrapWidth = r.Width();
        block.align = align;
    } else if ((format & DT_END_ELLIPSIS) && r.Width() > 0) {
        block.wrapWidth = r.Width();
        block.align = align;
        block.endEllipsis = true;
    }
    const CSize size = MeasureText(block);
    // Measures without drawing: the right and bottom edges are moved to fit the text, while left
    // and top stay.
    if (format & DT_CALCRECT) {
        rect->right = rect->left + size.cx;
        rect->bottom = rect->top + size.cy;
        return size.cy;
    }

    CPoint at(r.left, r.top);
    if (block.wrapWidth <= 0) {
        // A text 40 wide in a box from 0 to 100 starts at 30. A text of 120 starts at -10 and
        // loses both ends to the clip, unless DT_NOCLIP is set.
        if (align == 1) at.x = r.left + (r.Width() - size.cx) / 2;
        if (align == 2) at.x = r.right - size.cx;
    }
    // Vertical placement applies to single-line text; if both flags are given, DT_BOTTOM wins
    // because it is applied last.
    if (single && (format & DT_VCENTER)) at.y = r.top + (r.Height() - size.cy) / 2;
    if (single && (format & DT_BOTTOM)) at.y = r.bottom - size.cy;

    Surface* s = GetSurface();
    // The height is returned even when there is nothing to draw on.
    if (!s) return size.cy;
    const CPoint p = at + Offset();
    CRect clip = EffectiveClip();
    if (!(format & DT_NOCLIP)) {
        CRect box = r;
        box.OffsetRect(Offset());
        clip = clip & box;
    }
    if (state_.bkMode == OPAQUE) {
        // Wrapped lines may be aligned anywhere in the wrap width, so the background covers that
        // whole width from the left edge; otherwise it covers just the text.
        const CSize fill = block.wrapWidth > 0 ? CSize(block.wrapWidth, size.cy) : size;
        const CPoint corner = block.wrapWidth > 0 ? CPoint(r.left, at.y) + Offset() : p;
        const CRect area = CRect(corner, fill) & clip;
        FillSurfaceRect(area, state_.bkColor);
    }
    if (!shown.empty() && !clip.IsRectEmpty()) DrawTextBlock(*s, clip, p, block, state_.textColor);
    return size.cy;
}

}  // namespace halvex
