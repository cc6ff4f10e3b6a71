/*
 * Implements the rectangle arithmetic, the objects behind the drawing handles and the classes that
 * own those handles. The free creation functions allocate an object and return its raw pointer;
 * the wrapper methods pass that pointer to Attach, which first deletes whatever the wrapper held.
 * Deletion ends in the free DeleteObject, which spares stock objects and only marks one that is
 * still selected. Bitmaps made from a size, a resource or a file all go through WrapSurface. The
 * resource lookup is shared by the whole process behind a mutex, and resource loads return null
 * until it is set.
 */
#include "platform/gui/gdi.h"

#include <algorithm>
#include <mutex>

#include "platform/gui/bmp_file.h"
#include "platform/gui/dc.h"
#include "platform/path.h"

namespace halvex {

// ---- CRect -------------------------------------------------------------------------

void CRect::NormalizeRect() {
    if (left > right) std::swap(left, right);
    if (top > bottom) std::swap(top, bottom);
}

BOOL CRect::IntersectRect(const RECT& a, const RECT& b) {
    // Built in a separate rectangle, so a or b may be this object. Rectangles that only touch do
    // not meet: (0,0,10,10) and (10,0,20,10) give left 10 and right 10, which is empty.
    CRect r(std::max(a.left, b.left), std::max(a.top, b.top), std::min(a.right, b.right),
            std::min(a.bottom, b.bottom));
    if (r.IsRectEmpty()) {
        SetRectEmpty();
        return 0;
    }
    *this = r;
    return 1;
}

BOOL CRect::UnionRect(const RECT& a, const RECT& b) {
    const CRect ra(a), rb(b);
    if (ra.IsRectEmpty() && rb.IsRectEmpty()) {
        SetRectEmpty();
        return 0;
    }
    // An empty rectangle must not stretch the result: joining (0,0,0,0) with (50,50,60,60) gives
    // the second one, not a rectangle reaching back to the origin.
    if (ra.IsRectEmpty()) { *this = rb; return 1; }
    if (rb.IsRectEmpty()) { *this = ra; return 1; }
    // All four values are computed before SetRect assigns anything, so a or b may be this object
    // here too.
    SetRect(std::min(a.left, b.left), std::min(a.top, b.top), std::max(a.right, b.right),
            std::max(a.bottom, b.bottom));
    return 1;
}

// ---- objects ---------------------------------------------------------------------

namespace {

template <typename T>
T* MakeStock(T* object) {
    // The flag makes DeleteObject ignore the object, so a wrapper that holds a stock handle can be
    // destroyed without harming other users.
    object->stock = true;
    return object;
}

HBRUSH StockBrush(COLORREF color, UINT style = BS_SOLID) {
    auto* b = new BrushData;
    b->style = style;
    b->color = color;
    return MakeStock(b);
}

HPEN StockPen(int style, COLORREF color) {
    auto* p = new PenData;
    p->style = style;
    p->color = color;
    return MakeStock(p);
}

HFONT StockFont(LONG height, LONG weight, WStringView face) {
    auto* f = new FontData;
    f->logFont.lfHeight = height;
    f->logFont.lfWeight = weight;
    f->logFont.lfCharSet = GB2312_CHARSET;
    // No length is checked here: the face must be shorter than LF_FACESIZE, and the zero-filled
    // array then supplies the terminator. The callers pass short constants.
    std::copy(face.begin(), face.end(), f->logFont.lfFaceName);
    return MakeStock(f);
}

// A function-local static is built on first use, so the lookup can be set even while other files'
// globals are still being initialised.
std::mutex& LookupMutex() {
    static std::mutex m;
    return m;
}
BitmapResourceLookup& Lookup() {
    static BitmapResourceLookup lookup;
    return lookup;
}

HBITMAP WrapSurface(std::shared_ptr<Surface> pixels) {
    // Failed decodes and empty surfaces become a null handle here, which keeps the rule that
    // BitmapData::pixels is never null.
    if (!pixels || pixels->IsEmpty()) return nullptr;
    auto* b = new BitmapData;
    b->pixels = std::move(pixels);
    return b;
}

}  // namespace

HGDIOBJ GetStockObject(int index) {
    // Made once, never freed: they live as long as the process.
    static const HGDIOBJ stock[] = {
        StockBrush(RGB(255, 255, 255)), StockBrush(RGB(192, 192, 192)), StockBrush(RGB(128, 128, 128)),
        StockBrush(RGB(64, 64, 64)),    StockBrush(RGB(0, 0, 0)),       StockBrush(0, BS_NULL),
        StockPen(PS_SOLID, RGB(255, 255, 255)), StockPen(PS_SOLID, RGB(0, 0, 0)), StockPen(PS_NULL, 0),
    };
    static const HGDIOBJ systemFont = StockFont(kSystemFontHeight, FW_BOLD, kSystemFaceName);
    static const HGDIOBJ guiFont = StockFont(PointsToHeight(kDefaultPointSize), FW_NORMAL, kDefaultFaceName);
    // The position in the table is the stock constant itself, WHITE_BRUSH (0) to NULL_PEN (8), so
    // the entries must stay in that order. The two fonts have numbers beyond the table (13 and 17)
    // and are matched separately; 9 to 12 give null.
    if (index >= 0 && index < static_cast<int>(std::size(stock))) return stock[index];
    if (index == SYSTEM_FONT) return systemFont;
    if (index == DEFAULT_GUI_FONT) return guiFont;
    return nullptr;
}

HPEN CreatePen(int style, int width, COLORREF color) {
    if (style != PS_SOLID && style != PS_NULL) return nullptr;
    auto* p = new PenData;
    p->style = style;
    p->width = std::max(width, 0);
    // Keeps only the three colour bytes, so CLR_INVALID would be stored as white (0xFFFFFF).
    p->color = color & 0xFFFFFF;
    return p;
}

HBRUSH CreateSolidBrush(COLORREF color) {
    auto* b = new BrushData;
    b->color = color & 0xFFFFFF;
    return b;
}

HFONT CreateFontIndirectW(const LOGFONTW* logFont) {
    if (!logFont) return nullptr;
    auto* f = new FontData;
    f->logFont = *logFont;
    // The caller's array may be filled to the last unit; this guarantees a terminator, cutting
    // such a name to 31 units.
    f->logFont.lfFaceName[LF_FACESIZE - 1] = 0;
    return f;
}

HFONT CreatePointFont(int points, WStringView faceName, LONG weight) {
    LOGFONTW lf;
    lf.lfHeight = PointsToHeight(points);
    lf.lfWeight = weight;
    // At most 31 units are copied, and the rest of lfFaceName is already zero from its
    // initialiser, so the name ends properly.
    const std::size_t n = std::min<std::size_t>(faceName.size(), LF_FACESIZE - 1);
    std::copy_n(faceName.begin(), n, lf.lfFaceName);
    return CreateFontIndirectW(&lf);
}

HRGN CreateRectRgn(int left, int top, int right, int bottom) {
    auto* r = new RegionData;
    r->rect = CRect(left, top, right, bottom);
    // Corners may come in any order: (10,10,0,0) is stored as (0,0,10,10). Without this the region
    // would count as empty.
    r->rect.NormalizeRect();
    return r;
}

HRGN CreateRectRgnIndirect(const RECT* rect) {
    return rect ? CreateRectRgn(rect->left, rect->top, rect->right, rect->bottom) : nullptr;
}

HBITMAP CreateBitmap(int width, int height) { return WrapSurface(std::make_shared<Surface>(width, height)); }

BOOL DeleteObject(HGDIOBJ object) {
    if (!object || object->stock) return 1;
    // Device contexts still hold this pointer, so the object is only marked; whoever drops the
    // last selection has to free it. The caller must treat the handle as gone either way.
    if (object->selections > 0) {
        object->deletePending = true;
        return 1;
    }
    delete object;
    return 1;
}

COLORREF GetSysColor(int index) {
    switch (index) {
        case COLOR_WINDOW: return RGB(255, 255, 255);
        case COLOR_WINDOWTEXT: return RGB(0, 0, 0);
        case COLOR_BTNFACE: return RGB(240, 240, 240);
        case COLOR_GRAYTEXT: return RGB(109, 109, 109);
        case COLOR_BTNTEXT: return RGB(0, 0, 0);
        default: return RGB(0, 0, 0);
    }
}

// ---- bitmaps ---------------------------------------------------------------------

void SetBitmapResourceLookup(BitmapResourceLookup lookup) {
    std::lock_guard lock(LookupMutex());
    Lookup() = std::move(lookup);
}

HBITMAP LoadBitmapResource(int id) {
    BitmapResourceLookup lookup;
    {
        // The function is copied under the lock and called after it is released. The mutex is not
        // recursive, so a lookup that itself set or used the lookup would otherwise deadlock.
        std::lock_guard lock(LookupMutex());
        lookup = Lookup();
    }
    if (!lookup) return nullptr;
    return WrapSurface(DecodeBmp(lookup(id)));
}

HBITMAP LoadBitmapFile(WStringView windowsPath) { return WrapSurface(ReadBmpFile(FileSystemPath(windowsPath))); }

// ---- wrappers --------------------------------------------------------------------

BOOL CGdiObject::Attach(HGDIOBJ object) {
    // Attaching the handle already held must not reach DeleteObject, which would free the object
    // and then store a dangling pointer.
    if (object == m_hObject) return object != nullptr;
    // The old object goes even when the new handle is null, so a failed Create or Load call leaves
    // the wrapper empty rather than with its former object.
    DeleteObject();
    m_hObject = object;
    return object != nullptr;
}

HGDIOBJ CGdiObject::Detach() {
    HGDIOBJ h = m_hObject;
    m_hObject = nullptr;
    return h;
}

BOOL CGdiObject::DeleteObject() {
    if (!m_hObject) return 0;
    // Detach clears the member first, so a second call, or the destructor after an explicit
    // delete, finds nothing to free. The qualified name selects the free function; the plain one
    // would call this method again.
    halvex::DeleteObject(Detach());
    return 1;
}

BOOL CPen::CreatePen(int style, int width, COLORREF color) {
    return Attach(halvex::CreatePen(style, width, color));
}

BOOL CBrush::CreateSolidBrush(COLORREF color) { return Attach(halvex::CreateSolidBrush(color)); }

BOOL CFont::CreateFontIndirect(const LOGFONTW* logFont) { return Attach(CreateFontIndirectW(logFont)); }

BOOL CFont::CreatePointFont(int nPointSize, WStringView faceName, CDC*) {
    LOGFONTW lf;
    // The divisor is 72 points per inch times 10, as the size is in tenths: 90 * 96 / 720 = 12,
    // stored as -12 to mean character height.
    lf.lfHeight = -MulDiv(nPointSize, kScreenDpi, 720);
    const std::size_t n = std::min<std::size_t>(faceName.size(), LF_FACESIZE - 1);
    std::copy_n(faceName.begin(), n, lf.lfFaceName);
    return CreateFontIndirect(&lf);
}

BOOL CFont::GetLogFont(LOGFONTW* logFont) const {
    if (!m_hObject || !logFont) return 0;
    *logFont = static_cast<HFONT>(m_hObject)->logFont;
    return 1;
}

BOOL CRgn::CreateRectRgn(int left, int top, int right, int bottom) {
    return Attach(halvex::CreateRectRgn(left, top, right, bottom));
}

BOOL CRgn::CreateRectRgnIndirect(const RECT* rect) { return Attach(halvex::CreateRectRgnIndirect(rect)); }

int CRgn::GetRgnBox(LPRECT rect) const {
    if (!m_hObject) return 0;
    const CRect& r = static_cast<HRGN>(m_hObject)->rect;
    // rect may be null when only the kind of region is wanted.
    if (rect) *rect = r;
    return r.IsRectEmpty() ? NULLREGION : SIMPLEREGION;
}

BOOL CBitmap::LoadBitmap(UINT id) { return Attach(LoadBitmapResource(static_cast<int>(id))); }

BOOL CBitmap::LoadFile(WStringView windowsPath) { return Attach(LoadBitmapFile(windowsPath)); }

// The device context is not consulted, since bitmaps of this layer are 32-bit whatever the target.
BOOL CBitmap::CreateCompatibleBitmap(CDC*, int width, int height) { return CreateBitmap(width, height); }

BOOL CBitmap::CreateBitmap(int width, int height) { return Attach(halvex::CreateBitmap(width, height)); }

int CBitmap::GetBitmap(BITMAP* info) const {
    Surface* s = GetSurface();
    if (!s || !info) return 0;
    info->bmType = 0;
    info->bmWidth = s->Width();
    info->bmHeight = s->Height();
    info->bmWidthBytes = s->Stride();
    info->bmPlanes = 1;
    info->bmBitsPixel = 32;
    info->bmBits = s->Data();
    return sizeof(BITMAP);
}

CSize CBitmap::GetSize() const {
    Surface* s = GetSurface();
    return s ? CSize(s->Width(), s->Height()) : CSize();
}

// The pointer is borrowed from the bitmap object, so callers must not keep it past the life of
// that object.
Surface* CBitmap::GetSurface() const {
    return m_hObject ? static_cast<HBITMAP>(m_hObject)->pixels.get() : nullptr;
}

}  // namespace halvex
