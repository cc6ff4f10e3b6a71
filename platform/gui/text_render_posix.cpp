#include "platform/gui/text_render.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <map>
#include <mutex>
#include <tuple>

#include <cairo.h>
#include <fontconfig/fontconfig.h>
#include <hb-ot.h>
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
    // Share of the cell above the baseline, by family, bold and italic.
    std::map<std::tuple<std::string, bool, bool>, double> ascentShare;

    TextSystem() {
        FcConfig* config = FcInitLoadConfigAndFonts();
        if (config) {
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
            FcConfigDestroy(config);
        }
        pango_cairo_font_map_set_resolution(PANGO_CAIRO_FONT_MAP(fontMap), kScreenDpi);
        context = pango_font_map_create_context(fontMap);
        cairo_font_options_t* options = cairo_font_options_create();
        cairo_font_options_set_antialias(options, CAIRO_ANTIALIAS_GRAY);
        cairo_font_options_set_hint_style(options, CAIRO_HINT_STYLE_SLIGHT);
        cairo_font_options_set_hint_metrics(options, CAIRO_HINT_METRICS_ON);
        pango_cairo_context_set_font_options(context, options);
        cairo_font_options_destroy(options);
    }

    // At exit everything is handed back, so leak checkers see only the program's own.
    ~TextSystem() {
        g_object_unref(context);
        if (PANGO_IS_FC_FONT_MAP(fontMap)) pango_fc_font_map_shutdown(PANGO_FC_FONT_MAP(fontMap));
        g_object_unref(fontMap);
    }
};

TextSystem& System() {
    static TextSystem system;
    return system;
}

// The em size of a font in pixels. Every face here stands in for a Song face such as
// SimSun, whose ascent and descent together fill exactly its em box: a character
// height (lfHeight < 0) and a cell height (lfHeight > 0) are then both the em size.
int EmPixels(const LOGFONTW& lf) {
    return lf.lfHeight < 0 ? -lf.lfHeight : (lf.lfHeight > 0 ? lf.lfHeight : 12);
}

PangoFontDescription* Describe(const LOGFONTW* font) {
    const LOGFONTW lf = font ? *font : DefaultFont();
    std::u16string face(lf.lfFaceName, std::find(lf.lfFaceName, lf.lfFaceName + LF_FACESIZE, u'\0'));
    if (face.empty()) face = kDefaultFaceName;
    PangoFontDescription* d = pango_font_description_new();
    pango_font_description_set_family(d, Utf16ToUtf8(face).c_str());
    pango_font_description_set_absolute_size(d, EmPixels(lf) * PANGO_SCALE);
    pango_font_description_set_weight(d, lf.lfWeight >= 600 ? PANGO_WEIGHT_BOLD : PANGO_WEIGHT_NORMAL);
    pango_font_description_set_style(d, lf.lfItalic ? PANGO_STYLE_ITALIC : PANGO_STYLE_NORMAL);
    return d;
}

// The vertical metrics of a font as Windows gives them for SimSun: the cell is the em
// box, and the baseline divides it as the face's own ascent and descent divide their
// sum (the Windows ascent and descent of its OS/2 table, which GDI uses, else those of
// its horizontal header). AR PL UMing's 917 : 155 puts the baseline of a 12-pixel cell
// at 10, of an 11-pixel one at 9 and of a 16-pixel one at 14, as SimSun's 220 : 36 does.
struct LineMetrics {
    int cell = 0;    // height of one line
    int ascent = 0;  // from the top of the cell to the baseline
};

double AscentShareOfFace(TextSystem& sys, PangoFontDescription* d) {
    PangoFont* font = pango_font_map_load_font(sys.fontMap, sys.context, d);
    double share = 0.0;
    if (font) {
        hb_font_t* hb = pango_font_get_hb_font(font);
        const auto shareOf = [&](hb_ot_metrics_tag_t above, hb_ot_metrics_tag_t below) {
            hb_position_t a = 0, b = 0;
            if (!hb || !hb_ot_metrics_get_position(hb, above, &a) || !hb_ot_metrics_get_position(hb, below, &b)) return 0.0;
            const double sum = std::abs(static_cast<double>(a)) + std::abs(static_cast<double>(b));
            return sum > 0 ? std::abs(static_cast<double>(a)) / sum : 0.0;
        };
        share = shareOf(HB_OT_METRICS_TAG_HORIZONTAL_CLIPPING_ASCENT, HB_OT_METRICS_TAG_HORIZONTAL_CLIPPING_DESCENT);
        if (share <= 0.0) share = shareOf(HB_OT_METRICS_TAG_HORIZONTAL_ASCENDER, HB_OT_METRICS_TAG_HORIZONTAL_DESCENDER);
        g_object_unref(font);
    }
    return share > 0.0 ? share : 220.0 / 256.0;  // SimSun's own share when the face tells nothing
}

// Caller holds the mutex.
LineMetrics MetricsOf(TextSystem& sys, const LOGFONTW* font) {
    PangoFontDescription* d = Describe(font);
    const auto key = std::make_tuple(std::string(pango_font_description_get_family(d)),
                                     pango_font_description_get_weight(d) >= PANGO_WEIGHT_BOLD,
                                     pango_font_description_get_style(d) != PANGO_STYLE_NORMAL);
    auto found = sys.ascentShare.find(key);
    if (found == sys.ascentShare.end()) found = sys.ascentShare.emplace(key, AscentShareOfFace(sys, d)).first;
    pango_font_description_free(d);
    LineMetrics m;
    m.cell = EmPixels(font ? *font : DefaultFont());
    m.ascent = static_cast<int>(std::lround(m.cell * found->second));
    return m;
}

// Caller holds the mutex.
PangoLayout* MakeLayout(TextSystem& sys, const TextBlock& block) {
    PangoLayout* layout = pango_layout_new(sys.context);
    PangoFontDescription* d = Describe(block.font);
    pango_layout_set_font_description(layout, d);
    pango_font_description_free(d);
    const std::string utf8 = Utf16ToUtf8(block.text);
    pango_layout_set_text(layout, utf8.data(), static_cast<int>(utf8.size()));
    if (block.wrapWidth > 0) {
        pango_layout_set_width(layout, block.wrapWidth * PANGO_SCALE);
        if (block.endEllipsis) {
            pango_layout_set_ellipsize(layout, PANGO_ELLIPSIZE_END);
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

// Lines are one cell apart, whatever line height the face itself asks for.
CSize LogicalSize(PangoLayout* layout, bool wrapped, const LineMetrics& m) {
    PangoRectangle ink, logical;
    pango_layout_get_pixel_extents(layout, &ink, &logical);
    // A wrapped block reaches from its left edge to the end of its widest line.
    const int width = wrapped ? logical.x + logical.width : logical.width;
    return {std::max(width, 0), pango_layout_get_line_count(layout) * m.cell};
}

// Each line with its baseline `ascent` below the top of its cell.
void ShowLines(cairo_t* cr, PangoLayout* layout, CPoint origin, const LineMetrics& m) {
    PangoLayoutIter* iter = pango_layout_get_iter(layout);
    int index = 0;
    do {
        PangoRectangle logical;
        pango_layout_iter_get_line_extents(iter, nullptr, &logical);
        cairo_move_to(cr, origin.x + PANGO_PIXELS(logical.x), origin.y + index * m.cell + m.ascent);
        pango_cairo_show_layout_line(cr, pango_layout_iter_get_line_readonly(iter));
        ++index;
    } while (pango_layout_iter_next_line(iter));
    pango_layout_iter_free(iter);
}

}  // namespace

CSize MeasureText(const TextBlock& block) {
    TextSystem& sys = System();
    std::lock_guard lock(sys.mutex);
    PangoLayout* layout = MakeLayout(sys, block);
    const CSize size = LogicalSize(layout, block.wrapWidth > 0, MetricsOf(sys, block.font));
    g_object_unref(layout);
    return size;
}

void DrawTextBlock(Surface& surface, const CRect& clip, CPoint origin, const TextBlock& block,
                   COLORREF color) {
    CRect visible;
    if (surface.IsEmpty() || !visible.IntersectRect(clip, CRect(0, 0, surface.Width(), surface.Height()))) return;
    TextSystem& sys = System();
    std::lock_guard lock(sys.mutex);
    cairo_surface_t* target = cairo_image_surface_create_for_data(
        reinterpret_cast<unsigned char*>(surface.Data()), CAIRO_FORMAT_RGB24, surface.Width(),
        surface.Height(), surface.Stride());
    cairo_t* cr = cairo_create(target);
    cairo_rectangle(cr, visible.left, visible.top, visible.Width(), visible.Height());
    cairo_clip(cr);
    cairo_set_source_rgb(cr, GetRValue(color) / 255.0, GetGValue(color) / 255.0, GetBValue(color) / 255.0);
    PangoLayout* layout = MakeLayout(sys, block);
    ShowLines(cr, layout, origin, MetricsOf(sys, block.font));
    g_object_unref(layout);
    cairo_destroy(cr);
    cairo_surface_flush(target);
    cairo_surface_destroy(target);
}

TEXTMETRICW GetFontMetrics(const LOGFONTW* font) {
    TextSystem& sys = System();
    std::lock_guard lock(sys.mutex);
    const LineMetrics m = MetricsOf(sys, font);
    const auto advance = [&](WStringView text) {
        TextBlock block;
        block.text = text;
        block.font = font;
        PangoLayout* layout = MakeLayout(sys, block);
        const CSize size = LogicalSize(layout, false, m);
        g_object_unref(layout);
        return size.cx;
    };
    TEXTMETRICW tm;
    tm.tmHeight = m.cell;
    tm.tmAscent = m.ascent;
    tm.tmDescent = m.cell - m.ascent;
    tm.tmInternalLeading = 0;  // the cell is the em box
    // A Song face: half-width Latin letters, full-width ideographs.
    tm.tmAveCharWidth = advance(u"x");
    tm.tmMaxCharWidth = std::max(tm.tmAveCharWidth, advance(u"\u4E2D"));
    tm.tmWeight = font ? font->lfWeight : FW_NORMAL;
    return tm;
}

std::string ResolvedFamily(const LOGFONTW* font) {
    TextSystem& sys = System();
    std::lock_guard lock(sys.mutex);
    // The match Pango's font map makes: the family through the program's rules.
    PangoFontDescription* d = Describe(font);
    const std::string family = pango_font_description_get_family(d);
    const bool bold = pango_font_description_get_weight(d) >= PANGO_WEIGHT_BOLD;
    pango_font_description_free(d);
    FcPattern* pattern = FcPatternCreate();
    FcPatternAddString(pattern, FC_FAMILY, reinterpret_cast<const FcChar8*>(family.c_str()));
    FcPatternAddInteger(pattern, FC_WEIGHT, bold ? FC_WEIGHT_BOLD : FC_WEIGHT_REGULAR);
    FcConfigSubstitute(nullptr, pattern, FcMatchPattern);
    FcDefaultSubstitute(pattern);
    FcResult result = FcResultNoMatch;
    FcPattern* match = FcFontMatch(nullptr, pattern, &result);
    std::string resolved;
    FcChar8* name = nullptr;
    if (match && FcPatternGetString(match, FC_FAMILY, 0, &name) == FcResultMatch) {
        resolved = reinterpret_cast<const char*>(name);
    }
    if (match) FcPatternDestroy(match);
    FcPatternDestroy(pattern);
    return resolved;
}

}  // namespace halvex
