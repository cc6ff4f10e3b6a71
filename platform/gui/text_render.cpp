/*
 * Lays out UTF-16 text with Pango and either measures it or paints it through Cairo straight into
 * a surface's pixels. A font request becomes a Pango description and then a layout; measuring and
 * drawing share that path, so their line breaks agree. The public functions lock one process-wide
 * text system before touching Pango or fontconfig, and free the objects they create before the
 * lock goes. Layouts and the family query look fonts up in the one configuration that is installed
 * when the text system is first used.
 */
#include "platform/gui/text_render.h"

#include <algorithm>
#include <mutex>

#include <cairo.h>
#include <fontconfig/fontconfig.h>
#include <pango/pangocairo.h>
#include <pango/pangofc-fontmap.h>

namespace halvex {

namespace {

// The program's fontconfig rules (fonts.conf beside this file).
constexpr char kFontsConf[] =
#include "fonts_conf.inc"
    ;

// One font map and context for the process. Pango's objects are not safe to share
// between threads, so every use holds the mutex.
struct TextSystem {
    std::mutex mutex;
    PangoFontMap* fontMap = nullptr;
    PangoContext* context = nullptr;

    TextSystem() {
        FcConfig* config = FcInitLoadConfigAndFonts();
        if (config) {
            // Parsed after the system's own configuration, so these rules are added to it rather
            // than replacing it.
            FcConfigParseAndLoadFromMemory(config, reinterpret_cast<const FcChar8*>(kFontsConf), FcTrue);
        }
        fontMap = pango_cairo_font_map_new_for_font_type(CAIRO_FONT_TYPE_FT);
        if (config && fontMap && PANGO_IS_FC_FONT_MAP(fontMap)) {
            pango_fc_font_map_set_config(PANGO_FC_FONT_MAP(fontMap), config);
        }
        // The program's configuration is the process's current one, so fontconfig holds
        // a single configuration.
        if (config) {
            FcConfigSetCurrent(config);
            // Drops only the constructor's own reference; the font map and fontconfig's current
            // slot hold theirs.
            FcConfigDestroy(config);
        }
        pango_cairo_font_map_set_resolution(PANGO_CAIRO_FONT_MAP(fontMap), kScreenDpi);
        context = pango_font_map_create_context(fontMap);
        // Options set on the context override those Pango would derive from a target surface.
        // Hinted metrics keep advances on whole pixels.
        cairo_font_options_t* options = cairo_font_options_create();
        cairo_font_options_set_antialias(options, CAIRO_ANTIALIAS_GRAY);
        cairo_font_options_set_hint_style(options, CAIRO_HINT_STYLE_SLIGHT);
        cairo_font_options_set_hint_metrics(options, CAIRO_HINT_METRICS_ON);
        pango_cairo_context_set_font_options(context, options);
        cairo_font_options_destroy(options);
    }

    // At exit everything is handed back, so leak checkers see only the program's own.
    ~TextSystem() {
        // The context refers to the font map, so it goes first; the shutdown needs the map still
        // alive.
        g_object_unref(context);
        if (PANGO_IS_FC_FONT_MAP(fontMap)) pango_fc_font_map_shutdown(PANGO_FC_FONT_MAP(fontMap));
        g_object_unref(fontMap);
    }
};

// Built on the first call, and the language makes that first construction thread-safe.
TextSystem& System() {
    static TextSystem system;
    return system;
}

LOGFONTW DefaultFont() {
    LOGFONTW lf;
    lf.lfHeight = PointsToHeight(kDefaultPointSize);
    std::copy(std::begin(kDefaultFaceName), std::end(kDefaultFaceName), lf.lfFaceName);
    return lf;
}

// The caller owns the result and frees it; null means the default font.
PangoFontDescription* Describe(const LOGFONTW* font) {
    const LOGFONTW lf = font ? *font : DefaultFont();
    // A face name may fill all LF_FACESIZE units without a terminator, so the search is bounded.
    std::u16string face(lf.lfFaceName, std::find(lf.lfFaceName, lf.lfFaceName + LF_FACESIZE, u'\0'));
    if (face.empty()) face = kDefaultFaceName;
    // The sign is ignored: -16 and 16 both give 16 pixels, and 0 falls back to 12.
    const int pixels = lf.lfHeight < 0 ? -lf.lfHeight : (lf.lfHeight > 0 ? lf.lfHeight : 12);
    PangoFontDescription* d = pango_font_description_new();
    pango_font_description_set_family(d, Utf16ToUtf8(face).c_str());
    pango_font_description_set_absolute_size(d, pixels * PANGO_SCALE);
    // Weights fold to two: 500 becomes normal, 600 bold.
    pango_font_description_set_weight(d, lf.lfWeight >= 600 ? PANGO_WEIGHT_BOLD : PANGO_WEIGHT_NORMAL);
    pango_font_description_set_style(d, lf.lfItalic ? PANGO_STYLE_ITALIC : PANGO_STYLE_NORMAL);
    return d;
}

// Caller holds the mutex.
PangoLayout* MakeLayout(TextSystem& sys, const TextBlock& block) {
    PangoLayout* layout = pango_layout_new(sys.context);
    PangoFontDescription* d = Describe(block.font);
    pango_layout_set_font_description(layout, d);
    pango_font_description_free(d);
    const std::string utf8 = Utf16ToUtf8(block.text);
    pango_layout_set_text(layout, utf8.data(), static_cast<int>(utf8.size()));
    // Without a positive width, align and endEllipsis have no effect, and lines end only at breaks
    // in the text.
    if (block.wrapWidth > 0) {
        pango_layout_set_width(layout, block.wrapWidth * PANGO_SCALE);
        if (block.endEllipsis) {
            pango_layout_set_ellipsize(layout, PANGO_ELLIPSIZE_END);
            // Ellipsizing alone still gives each paragraph its own line; this keeps text with line
            // breaks on one.
            pango_layout_set_single_paragraph_mode(layout, TRUE);
        } else {
            pango_layout_set_wrap(layout, PANGO_WRAP_WORD_CHAR);
        }
        pango_layout_set_alignment(layout, block.align == 1   ? PANGO_ALIGN_CENTER
                                           : block.align == 2 ? PANGO_ALIGN_RIGHT
                                                              : PANGO_ALIGN_LEFT);
    }
    return layout;
}

CSize LogicalSize(PangoLayout* layout, bool wrapped) {
    PangoRectangle ink, logical;
    pango_layout_get_pixel_extents(layout, &ink, &logical);
    // A wrapped block reaches from its left edge to the end of its widest line.
    const int width = wrapped ? logical.x + logical.width : logical.width;
    return {std::max(width, 0), logical.height};
}

}  // namespace

CSize MeasureText(const TextBlock& block) {
    TextSystem& sys = System();
    std::lock_guard lock(sys.mutex);
    PangoLayout* layout = MakeLayout(sys, block);
    // The same test by which MakeLayout sets a width, so the extent is read the way the layout was
    // built.
    const CSize size = LogicalSize(layout, block.wrapWidth > 0);
    g_object_unref(layout);
    return size;
}

void DrawTextBlock(Surface& surface, const CRect& clip, CPoint origin, const TextBlock& block,
                   COLORREF color) {
    CRect visible;
    // Returns before taking the lock when nothing can show. A clip of (-10, -10, 30, 20) on a 100
    // x 50 surface leaves (0, 0, 30, 20).
    if (surface.IsEmpty() || !visible.IntersectRect(clip, CRect(0, 0, surface.Width(), surface.Height()))) return;
    TextSystem& sys = System();
    std::lock_guard lock(sys.mutex);
    // Cairo draws in the surface's own memory without a copy, so that memory must stay put until
    // target is destroyed.
    cairo_surface_t* target = cairo_image_surface_create_for_data(
        reinterpret_cast<unsigned char*>(surface.Data()), CAIRO_FORMAT_RGB24, surface.Width(),
        surface.Height(), surface.Stride());
    cairo_t* cr = cairo_create(target);
    cairo_rectangle(cr, visible.left, visible.top, visible.Width(), visible.Height());
    cairo_clip(cr);
    cairo_set_source_rgb(cr, GetRValue(color) / 255.0, GetGValue(color) / 255.0, GetBValue(color) / 255.0);
    PangoLayout* layout = MakeLayout(sys, block);
    // The current point becomes the layout's top-left corner, not its baseline.
    cairo_move_to(cr, origin.x, origin.y);
    pango_cairo_show_layout(cr, layout);
    g_object_unref(layout);
    cairo_destroy(cr);
    // Makes sure pending drawing has reached the pixels before the caller reads them.
    cairo_surface_flush(target);
    cairo_surface_destroy(target);
}

TEXTMETRICW GetFontMetrics(const LOGFONTW* font) {
    TextSystem& sys = System();
    std::lock_guard lock(sys.mutex);
    TEXTMETRICW tm;
    PangoFontDescription* d = Describe(font);
    PangoFontMetrics* m = pango_context_get_metrics(sys.context, d, nullptr);
    pango_font_description_free(d);
    // The height is the line height a layout uses, so it matches the measured extents.
    TextBlock empty;
    // Empty text still lays out as one line, which gives the font's line height.
    empty.font = font;
    PangoLayout* layout = MakeLayout(sys, empty);
    const CSize line = LogicalSize(layout, false);
    g_object_unref(layout);
    tm.tmAscent = PANGO_PIXELS(pango_font_metrics_get_ascent(m));
    tm.tmHeight = line.cy;
    // Taken as the remainder so that ascent and descent always add up to the height: 12 - 10 = 2.
    tm.tmDescent = tm.tmHeight - tm.tmAscent;
    tm.tmAveCharWidth = PANGO_PIXELS(pango_font_metrics_get_approximate_char_width(m));
    // Rounded before doubling: a digit 6.4 pixels wide counts as 6 and gives 12.
    tm.tmMaxCharWidth = PANGO_PIXELS(pango_font_metrics_get_approximate_digit_width(m)) * 2;
    // The weight asked for, not the folded one: 500 is reported as 500 though Describe makes it
    // normal.
    tm.tmWeight = font ? font->lfWeight : FW_NORMAL;
    pango_font_metrics_unref(m);
    return tm;
}

std::string ResolvedFamily(const LOGFONTW* font) {
    TextSystem& sys = System();
    std::lock_guard lock(sys.mutex);
    // The match Pango's font map makes: the family through the program's rules.
    PangoFontDescription* d = Describe(font);
    // Copied because the returned name belongs to the description freed below.
    const std::string family = pango_font_description_get_family(d);
    const bool bold = pango_font_description_get_weight(d) >= PANGO_WEIGHT_BOLD;
    pango_font_description_free(d);
    FcPattern* pattern = FcPatternCreate();
    FcPatternAddString(pattern, FC_FAMILY, reinterpret_cast<const FcChar8*>(family.c_str()));
    FcPatternAddInteger(pattern, FC_WEIGHT, bold ? FC_WEIGHT_BOLD : FC_WEIGHT_REGULAR);
    // A null configuration means the current one, set by TextSystem. Both substitutions must come
    // before the match, the rules first and then defaults for whatever is still unset.
    FcConfigSubstitute(nullptr, pattern, FcMatchPattern);
    FcDefaultSubstitute(pattern);
    FcResult result = FcResultNoMatch;
    FcPattern* match = FcFontMatch(nullptr, pattern, &result);
    std::string resolved;
    FcChar8* name = nullptr;
    // The name points into match, so it is copied before match is destroyed; without a match the
    // result stays empty.
    if (match && FcPatternGetString(match, FC_FAMILY, 0, &name) == FcResultMatch) {
        resolved = reinterpret_cast<const char*>(name);
    }
    if (match) FcPatternDestroy(match);
    FcPatternDestroy(pattern);
    return resolved;
}

}  // namespace halvex
