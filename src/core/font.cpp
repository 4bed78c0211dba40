#include "core/font.h"

#include "core/ctrl.h"
#include "core/gamesetup.h"
#include "core/gui.h"
#include "core/lang.h"
#include "core/preload.h"
#include "core/time.h"
#include "platform/win32_dl.h"
#include "platform/win32_main.h"

#include <cmath>
#include <cstddef>
#include <cstdio>
#include <cstring>

u32 textFlags;
u32 textAlign;

namespace {

constexpr i32 LEVEL_SPECIAL = 102;     // icons are 20 pixels there
constexpr f32 SPECIAL_ICON_SIZE = 20.0f;
constexpr u32 ICON_GREY = 0x7F7F7F00u;
constexpr u32 TEXT_GREY = 0x7F7F7F00u;

i32 s_style = FONT_DEFAULT_STYLE;
const f32* s_widthScale;
bool s_outlinePass;    // drawing a halo: icons are drawn by the body's pass only
f32 s_iconScale = 1.0f;
bool s_converted;
FontGlyph s_storedGlyphs[FONT_TEXTURE_COUNT][FONT_GLYPH_COUNT];  // for textResetForTests

// Options record handed to the texture loader for textures whose mask has bit 5.
i32 s_textureOptions[4] = {-1, 0, 3, 0};

char s_wrapBuffer[TEXT_WRAP_SIZE];
char s_expandBuffer[TEXT_WRAP_SIZE];

const FontRecord& rec() { return fontRecords[s_style]; }
const FontTexture& tex() { return fontTextures[rec().textureRow % FONT_TEXTURE_COUNT]; }

u8 mapChar(u8 c) { return c >= 128 ? fontAccentBase[c - 128] : c; }
u8 compositeOf(u8 c) { return c >= 128 ? fontAccentComposite[c - 128] : 0; }
bool inGlyphRange(u8 m) { return m >= 32 && m <= 127; }

const FontGlyph* glyph(i32 index) {
    const FontTexture& t = tex();
    if (!t.glyphs || index < 0 || index >= FONT_GLYPH_COUNT) return nullptr;
    return t.glyphs.get() + index;
}

const FontComposite* compositeRule(u8 c) {
    const u8 r = compositeOf(c);
    const FontTexture& t = tex();
    if (!r || r > FONT_COMPOSITE_COUNT || !t.composites) return nullptr;
    return t.composites.get() + (r - 1);
}

// The scales of a walk through a string: the style's, and the current ones after size
// escapes.
struct Scales {
    f32 styleX, styleY;
    f32 x, y;
    f32 advance() const { return s_widthScale ? x * *s_widthScale : x; }
};

Scales startScales() {
    Scales s{};
    s.styleX = rec().xScale;
    s.styleY = rec().yScale;
    if (textFlags & TEXT_FLAG_HALF_SIZE) s.styleX *= 0.5f, s.styleY *= 0.5f;
    s.x = s.styleX;
    s.y = s.styleY;
    return s;
}

bool fixedAdvances() { return rec().fixedAdvance || (textFlags & TEXT_FLAG_FIXED); }

// Advance of the character at s[i] in unscaled pixels.
f32 charAdvance(const char* s, i32 i) {
    const u8 c = static_cast<u8>(s[i]);
    const u8 m = mapChar(c);
    if (c >= 128 && m == ' ') {
        // An accented character drawn as a blank and its mark: as wide as the mark.
        if (const FontComposite* r = compositeRule(c))
            if (const FontGlyph* g = glyph(static_cast<i32>(r->mark) - 32)) return g->width;
    }
    const FontRecord& f = rec();
    if (fixedAdvances()) {
        if (m == '.' || m == ':') return 7.0f;
        if (m == '/') return 6.0f;
        return static_cast<f32>(tex().fixedAdvance);
    }
    if (!inGlyphRange(m)) return static_cast<f32>(f.spacing);
    const FontGlyph* g = glyph(m - 32);
    i32 a = f.spacing + (g ? g->width : 0);
    if (f.classes) {
        a += f.classes[m - 32].extraAdvance;
        const u8 next = static_cast<u8>(s[i + 1]);
        const u8 nm = mapChar(next);
        if (f.kerning && next && next != '\n' && inGlyphRange(nm)) {
            const i32 k = f.classes[m - 32].leftClass * FONT_KERNING_CLASSES + f.classes[nm - 32].rightClass;
            if (k >= 0 && k < FONT_KERNING_COUNT) a += f.kerning[k];
        }
    }
    return static_cast<f32>(a);
}

f32 iconBaseSize(const Scales& sc) {
    if (g_gameSetupCurrent.level == LEVEL_SPECIAL) return SPECIAL_ICON_SIZE;
    return static_cast<f32>(tex().lineHeight) * sc.styleY;
}

// The escape at s[i] (s[i] == TEXT_ESCAPE): size escapes change the scales, icons give
// their kind, index and size. `next` is the index after it, 0 when the text ends inside it.
enum IconKind { ICON_NONE, ICON_TABLE, ICON_BUTTON };
struct Escape {
    i32 next;
    IconKind kind;
    i32 index;     // icon-table row or button icon 0..8
    f32 size;
};

Escape readEscape(const char* s, i32 i, Scales* sc) {
    Escape e{0, ICON_NONE, 0, 0.0f};
    const u8 k = static_cast<u8>(s[i + 1]);
    if (!k) return e;
    if (k == 's' || k == 'h' || k == 'w') {
        i32 j = i + 2, pct = 0;
        while (s[j] >= '0' && s[j] <= '9') {
            if (pct < 100000) pct = pct * 10 + (s[j] - '0');
            ++j;
        }
        const f32 f = static_cast<f32>(pct) * 0.01f;
        if (k != 'w') sc->y = sc->styleY * f;
        if (k != 'h') sc->x = sc->styleX * f;
        e.next = j;
        return e;
    }
    e.next = i + 2;
    if (k >= 'A' && k <= 'Z') {
        if (k - 'A' >= FONT_ICON_COUNT) return e;  // past the icon table: nothing
        e.kind = ICON_TABLE;
        e.index = k - 'A';
        e.size = iconBaseSize(*sc) * fontIcons[e.index].widthFactor * s_iconScale;
    } else if (k >= '1' && k <= '9') {
        e.kind = ICON_BUTTON;
        e.index = k - '1';
        e.size = iconBaseSize(*sc);
    }
    return e;
}

f32 tabStop(f32 x, f32 start) {
    return start + std::trunc((x - start) / TEXT_TAB_WIDTH + 1.0f) * TEXT_TAB_WIDTH;
}

// ---- Layout ----------------------------------------------------------------------------------

struct TextQuad {
    f32 x0, y0, x1, y1;
    i32 u0, v0, u1, v1;   // sixteenths of a texel
};

struct DrawPass {
    u32 colour;
    i32 counted;      // visible glyph quads
    i32 written;
    bool fade;
    f32 bandTop, fadeInEnd, fadeOutStart, bandBottom;
};
typedef void (*QuadFn)(DrawPass* pass, const TextQuad& q, i32 iconTexture);

constexpr i32 QUAD_GLYPH = -100;  // iconTexture of a glyph quad

template <QuadFn F>
void layoutGlyph(DrawPass* pass, const FontGlyph& g, f32 x, f32 y, f32 w, f32 dy, const Scales& sc,
                 f32 shiftX) {
    TextQuad q;
    q.x0 = x + shiftX;
    q.y0 = y + g.yOffset * sc.y + dy;
    q.x1 = q.x0 + w;
    q.y1 = y + (g.yOffset + g.height) * sc.y + dy;
    q.u0 = g.left * 16;
    q.v0 = g.top * 16;
    q.u1 = (g.left + g.width) * 16;
    q.v1 = (g.top + g.height) * 16;
    F(pass, q, QUAD_GLYPH);
}

// Where one pass of a walk stands: its pen, the start x of its text and of its current line,
// and its line top.
struct Pen {
    f32 x, y, startX, lineStart;
};

// Where the first line of s starts, for a text starting at x, as textAlignX gives it.
f32 alignedLineWidth(const char* s) {
    return textAlign == TEXT_ALIGN_CENTRE || textAlign == TEXT_ALIGN_RIGHT ? textFirstLineWidth(s) : 0.0f;
}
f32 alignFrom(f32 x, f32 width, f32 lineWidth) {
    if (textAlign == TEXT_ALIGN_CENTRE) {
        const f32 spare = width - lineWidth;
        return x + (spare > 0.0f ? spare : 0.0f) * 0.5f;
    }
    if (textAlign == TEXT_ALIGN_RIGHT) return x - lineWidth;
    return x;
}

template <QuadFn F>
void layoutIcon(DrawPass* passes, const Escape& e, const Pen* pens, i32 n, const Scales& sc) {
    i32 texture = -1;
    if (e.kind == ICON_BUTTON) {
        texture = guiButtonIcons[e.index];
    } else {
        const i32 row = fontIcons[e.index].spriteRow;
        if (row < 0) return;
        texture = guiGetSpriteTexture(row);
        if (texture < 0) return;
    }
    const i32 w = texture >= 0 ? dlGetTextureWidth(texture) : 1;
    const i32 h = texture >= 0 ? dlGetTextureHeight(texture) : 1;
    i32 v0 = 0, v1 = h * 16;
    if (e.kind == ICON_TABLE) {
        // Square frames stacked down the texture; a texture wider than tall is one frame.
        const i32 frames = (w > 0 && h >= w) ? h / w : 1;
        const i32 frame = static_cast<i32>((stepTotal >> fontIcons[e.index].animShift) % static_cast<u32>(frames));
        v0 = frame * w * 16;
        v1 = v0 + (w > 0 && h >= w ? w : h) * 16;
    }
    for (i32 k = 0; k < n; ++k) {
        const f32 x = pens[k].x;
        const f32 mid = pens[k].y + static_cast<f32>(tex().lineHeight) * sc.y * 0.5f;
        const TextQuad q{x, mid - e.size * 0.5f, x + e.size, mid + e.size * 0.5f, 0, v0, w * 16, v1};
        F(passes + k, q, texture);
    }
}

// Walks the string once for n pens (the passes of an outline or a glow each start from a pen
// of its own): every pen takes the same steps, so each gets exactly the quads of a walk of its
// own, handed to fn with its pass, pen by pen for each glyph, mark and icon. On return each
// pen's x holds its pen (for right alignment the last line's start) and y the last line's top.
// The quad handler is a template argument: it is called directly and the quads need not be
// built in memory to be handed over.
template <QuadFn F>
void textLayout(Pen* pens, i32 n, f32 width, const char* s, DrawPass* passes) {
    if (!s) return;
    if (width > 0.0f) s = textWrap(s, width);
    dlSetTexture(tex().textureId);
    const auto startLine = [&](const char* line) {
        const f32 lineWidth = alignedLineWidth(line);
        for (i32 k = 0; k < n; ++k) pens[k].x = pens[k].lineStart = alignFrom(pens[k].startX, width, lineWidth);
    };
    startLine(s);
    Scales sc = startScales();
    const f32 lineHeight = static_cast<f32>(tex().lineHeight);
    const FontGlyph* baseA = glyph('a' - 32);

    for (i32 i = 0; s[i];) {
        const u8 c = static_cast<u8>(s[i]);
        if (c == '\n') {
            startLine(s + i + 1);
            for (i32 k = 0; k < n; ++k) pens[k].y += lineHeight * sc.y;
            ++i;
            continue;
        }
        if (c == TEXT_HALF_LINE) {
            for (i32 k = 0; k < n; ++k) pens[k].y += lineHeight * sc.y * 0.5f;
            ++i;
            continue;
        }
        if (c == '\t') {
            for (i32 k = 0; k < n; ++k) pens[k].x = tabStop(pens[k].x, pens[k].startX);
            ++i;
            continue;
        }
        if (c == TEXT_ESCAPE) {
            const Escape e = readEscape(s, i, &sc);
            if (!e.next) break;
            if (e.kind != ICON_NONE) {
                layoutIcon<F>(passes, e, pens, n, sc);
                for (i32 k = 0; k < n; ++k) pens[k].x += e.size;
            }
            i = e.next;
            continue;
        }
        const f32 adv = sc.advance();
        const u8 m = mapChar(c);
        if (inGlyphRange(m)) {
            if (const FontGlyph* g = glyph(m - 32)) {
                // A size change keeps the baseline of the style's 'a'.
                f32 dy = 0.0f;
                if (baseA && std::fabs(sc.y - sc.styleY) >= 0.01f)
                    dy = (baseA->yOffset + baseA->height) * (sc.styleY - sc.y);
                f32 shift = 0.0f;
                if (fixedAdvances()) {
                    if (m == '/') shift = -adv;
                    else if (m == '1') shift = tex().digitOneInset * adv;
                }
                for (i32 k = 0; k < n; ++k)
                    layoutGlyph<F>(passes + k, *g, pens[k].x, pens[k].y, g->width * adv, dy, sc, shift);
                if (const FontComposite* r = compositeRule(c)) {
                    if (const FontGlyph* mg = glyph(static_cast<i32>(r->mark) - 32)) {
                        for (i32 rep = 0; rep < r->repeat; ++rep) {
                            for (i32 k = 0; k < n; ++k) {
                                const f32 x = pens[k].x, y = pens[k].y;
                                f32 mx = x + (r->xOffset + rep * r->step) * adv;
                                f32 mw = mg->width * r->xScale * adv;
                                if (m == 'i') mx -= 2.0f * adv, mw += adv;
                                TextQuad q;
                                q.x0 = mx;
                                q.x1 = mx + mw;
                                q.y0 = y + (mg->yOffset + r->yOffset) * sc.y + dy;
                                q.y1 = q.y0 + mg->height * r->yScale * sc.y;
                                q.u0 = mg->left * 16;
                                q.u1 = (mg->left + mg->width) * 16;
                                if (!r->mirror) {
                                    const i32 t = q.u0;
                                    q.u0 = q.u1;
                                    q.u1 = t;
                                }
                                q.v0 = mg->top * 16;
                                q.v1 = (mg->top + mg->height) * 16;
                                F(passes + k, q, QUAD_GLYPH);
                            }
                        }
                    }
                }
            }
        }
        const f32 step = charAdvance(s, i) * adv;
        for (i32 k = 0; k < n; ++k) pens[k].x += step;
        ++i;
    }
    if (textAlign == TEXT_ALIGN_RIGHT)
        for (i32 k = 0; k < n; ++k) pens[k].x = pens[k].lineStart;
}

// ---- The two passes --------------------------------------------------------------------------


// Clips a glyph to the fade band and gives its colour; false when nothing is left.
[[gnu::always_inline]] inline bool fadeGlyph(const DrawPass* p, TextQuad* q, u32* colour) {
    *colour = p->colour;
    if (!p->fade) return true;
    const f32 top = q->y0, bottom = q->y1, h = bottom - top;
    if (bottom <= p->bandTop || top >= p->bandBottom) return false;
    if (h > 0.0f) {
        if (top < p->bandTop) {
            q->v0 += static_cast<i32>((q->v1 - q->v0) * (p->bandTop - top) / h);
            q->y0 = p->bandTop;
        }
        if (bottom > p->bandBottom) {
            q->v1 -= static_cast<i32>((q->v1 - q->v0) * (bottom - p->bandBottom) / (bottom - q->y0));
            q->y1 = p->bandBottom;
        }
    }
    const f32 mid = (q->y0 + q->y1) * 0.5f;
    f32 f = 1.0f;
    if (mid < p->fadeInEnd && p->fadeInEnd > p->bandTop) f = (mid - p->bandTop) / (p->fadeInEnd - p->bandTop);
    else if (mid > p->fadeOutStart && p->bandBottom > p->fadeOutStart)
        f = (p->bandBottom - mid) / (p->bandBottom - p->fadeOutStart);
    f = f < 0.0f ? 0.0f : (f > 1.0f ? 1.0f : f);
    const u32 a = static_cast<u32>(static_cast<f32>(p->colour & 0xFF) * f);
    *colour = (p->colour & 0xFFFFFF00u) | a;
    return true;
}

// The screen the glyphs are tested against, read once for each walk.
f32 s_screenW, s_screenH;
void readScreen() {
    s_screenW = static_cast<f32>(dlScreenWidth());
    s_screenH = static_cast<f32>(dlScreenHeight());
}
bool onScreen(const TextQuad& q) { return q.x0 < s_screenW && q.y0 < s_screenH && q.x1 > 0.0f && q.y1 > 0.0f; }

void drawIconQuad(const TextQuad& q, i32 texture, u32 colour) {
    dlSetTexture(texture);
    dlDrawVavRectF(q.x0, q.y0, q.x1, q.y1, static_cast<i16>(q.u0), static_cast<i16>(q.v0), static_cast<i16>(q.u1),
                   static_cast<i16>(q.v1), ICON_GREY | (colour & 0xFF));
}

// ---- Walks that collect their quads ----------------------------------------------------------
// A text is walked once, for every pass it is drawn in (an outline or a glow draws one text
// several times, each pass offset and in a colour of its own, the halos without icons). The
// walk collects each pen's quads, already clipped and faded; then each pass draws its icons and
// its glyphs in one primitive. A text with more quads than the buffer holds takes the walks of
// its own: one to count the glyphs, one to draw them.

struct TextPass {
    f32 dx, dy;
    u32 colour;
    bool icons;   // the body: its icons are drawn; a halo's are not
};
constexpr i32 TEXT_MAX_PASSES = 13;  // a glow: eleven halos, its body and one more halo
constexpr i32 TEXT_COLLECT_SIZE = 4096;
constexpr i32 QUAD_HIDDEN = -101;    // a glyph quad off the screen or out of its fade band

struct CollectedQuad {
    TextQuad q;
    i32 texture;  // QUAD_GLYPH, QUAD_HIDDEN, or an icon's texture
    u32 colour;   // a glyph's colour after its fade
};
CollectedQuad s_collected[TEXT_COLLECT_SIZE];
i32 s_collectedCount;  // may pass TEXT_COLLECT_SIZE: then the text did not fit
bool s_onePassWalks;   // tests: every pass walks the text on its own

[[gnu::always_inline]] inline void collectQuad(DrawPass* pass, const TextQuad& quad, i32 texture) {
    const i32 at = s_collectedCount++;
    if (at >= TEXT_COLLECT_SIZE) return;
    CollectedQuad& c = s_collected[at];
    c.q = quad;
    c.texture = texture;
    if (texture != QUAD_GLYPH) return;
    if (fadeGlyph(pass, &c.q, &c.colour) && onScreen(c.q)) ++pass->counted;
    else c.texture = QUAD_HIDDEN;
}

void flushBatch();  // the texts of a batch collected so far drawn

// Pass k of n, from the quads collected pen by pen.
void drawCollectedPass(i32 k, i32 n, const DrawPass& pass, bool icons, i32 fontTexture) {
    flushBatch();
    const i32 depth = dlSetDepthMode(0);
    dlSetTexture(fontTexture);
    if (icons)
        for (i32 i = k; i < s_collectedCount; i += n) {
            const CollectedQuad& c = s_collected[i];
            if (c.texture != QUAD_GLYPH && c.texture != QUAD_HIDDEN) drawIconQuad(c.q, c.texture, pass.colour);
        }
    if (pass.counted) {
        dlSetTexture(fontTexture);
        dlBeginQuads(146, 2, pass.counted * 4, DL_TEX_KEEP);
        for (i32 i = k; i < s_collectedCount; i += n) {
            const CollectedQuad& c = s_collected[i];
            if (c.texture != QUAD_GLYPH) continue;
            const TextQuad& q = c.q;
            dlQuadVtx2D(q.x0, q.y0, q.x1, q.y1, static_cast<i16>(q.u0), static_cast<i16>(q.v0),
                        static_cast<i16>(q.u1), static_cast<i16>(q.v1), c.colour);
        }
        dlEnd();
    }
    dlSetDepthMode(depth);
}

// The walks of a text too long to collect.
void countQuad(DrawPass* p, const TextQuad& quad, i32 iconTexture) {
    if (iconTexture != QUAD_GLYPH) {
        if (!s_outlinePass) drawIconQuad(quad, iconTexture, p->colour);
        return;
    }
    TextQuad q = quad;
    u32 colour;
    if (fadeGlyph(p, &q, &colour) && onScreen(q)) ++p->counted;
}

void drawQuad(DrawPass* p, const TextQuad& quad, i32 iconTexture) {
    if (iconTexture != QUAD_GLYPH || p->written >= p->counted) return;
    TextQuad q = quad;
    u32 colour;
    if (!fadeGlyph(p, &q, &colour) || !onScreen(q)) return;
    if (!p->written) dlBeginQuads(146, 2, p->counted * 4, DL_TEX_KEEP);
    dlQuadVtx2D(q.x0, q.y0, q.x1, q.y1, static_cast<i16>(q.u0), static_cast<i16>(q.v0), static_cast<i16>(q.u1),
                static_cast<i16>(q.v1), colour);
    if (++p->written == p->counted) dlEnd();
}

void drawStringWalks(f32* x, f32* y, f32 width, const char* s, DrawPass* pass) {
    flushBatch();
    const i32 depth = dlSetDepthMode(0);
    Pen pen{*x, *y, *x, *x};
    textLayout<countQuad>(&pen, 1, width, s, pass);
    if (pass->counted) {
        pen = Pen{*x, *y, *x, *x};
        textLayout<drawQuad>(&pen, 1, width, s, pass);
        if (pass->written && pass->written < pass->counted) dlEnd();
    }
    *x = pen.x;
    *y = pen.y;
    dlSetDepthMode(depth);
}

// ---- Walks kept for the next frames ---------------------------------------------------------
// A text drawn again where it was drawn before, in the same style, state and texture, is not
// walked again: each pass's glyph vertices, as the drawing layer writes them, are kept and
// copied whole into the next draws (a pass whose colour changed has its colour words rewritten
// first). Texts with icons (animated, bound per draw) and fading texts are walked each time.
// The walks are kept in one pool that is emptied whole when it fills, and by the level hooks.

struct WalkKey {
    u64 hash;  // of the text's bytes
    u32 length;
    i32 style;
    u32 flags, align;
    f32 widthScale;  // 0 without one
    f32 x, y, width;
    f32 screenW, screenH;
    i32 texture;
    f32 texelU, texelV, rhw;
    i32 passes;
    f32 offsets[2 * TEXT_MAX_PASSES];  // each pass's dx, dy: only the first `passes` pairs are set
};

// The bytes of a key that hold it: the passes past its count are left as they were.
size_t keyBytes(const WalkKey& k) { return offsetof(WalkKey, offsets) + 2 * sizeof(f32) * static_cast<u32>(k.passes); }
bool sameKey(const WalkKey& a, const WalkKey& b) { return a.passes == b.passes && std::memcmp(&a, &b, keyBytes(b)) == 0; }

struct KeptWalk {
    WalkKey key;
    u32 generation;  // kept while it matches s_keptGeneration
    u32 textAt, verticesAt;  // offsets into the pool
    i32 counted[TEXT_MAX_PASSES];
    i32 total;  // the quads of all passes
    u32 colour[TEXT_MAX_PASSES];
    f32 penX, penY;  // the pen after the walk
    i32 keptFirst;   // its vertices in the drawing layer's kept buffer, -1 none
    u32 keptGeneration;
};

constexpr i32 KEPT_WALKS = 1024;  // a power of two; emptied when three quarters are used
constexpr u32 KEPT_POOL_BYTES = 8u << 20;
KeptWalk s_kept[KEPT_WALKS];
alignas(16) u8 s_keptPool[KEPT_POOL_BYTES];
u32 s_keptGeneration = 1, s_keptUsed, s_keptCount;
bool s_keepWalks = true;

void keptForget() {
    flushBatch();  // the pool and the drawing layer's ranges are reused from here on
    ++s_keptGeneration;
    s_keptUsed = 0;
    s_keptCount = 0;
    dlKeptForget();
}

// Eight bytes at a time: a long page is hashed every frame it is drawn.
u64 textHash(const char* s, u32* length) {
    const size_t n = std::strlen(s);
    *length = static_cast<u32>(n);
    u64 h = 0x9E3779B97F4A7C15ull ^ n;
    size_t i = 0;
    for (; i + 8 <= n; i += 8) {
        u64 w;
        std::memcpy(&w, s + i, 8);
        h = (h ^ w) * 0xFF51AFD7ED558CCDull;
        h ^= h >> 32;
    }
    u64 tail = 0;
    std::memcpy(&tail, s + i, n - i);
    h = (h ^ tail) * 0xC4CEB9FE1A85EC53ull;
    return h ^ (h >> 29);
}

u32 floatBits(f32 v) {
    u32 b;
    std::memcpy(&b, &v, 4);
    return b;
}

// The key without the text's hash and length, which the caller fills.
void makeKeyState(WalkKey* k, f32 x, f32 y, f32 width, const TextPass* passes, i32 n, i32 fontTexture) {
    std::memset(k, 0, offsetof(WalkKey, offsets));
    k->style = s_style;
    k->flags = textFlags;
    k->align = textAlign;
    k->widthScale = s_widthScale ? *s_widthScale : 0.0f;
    k->x = x;
    k->y = y;
    k->width = width;
    k->screenW = s_screenW;
    k->screenH = s_screenH;
    k->texture = fontTexture;
    k->texelU = g_state.texelScaleU;
    k->texelV = g_state.texelScaleV;
    k->rhw = g_state.screenW;
    k->passes = n;
    for (i32 i = 0; i < n; ++i) k->offsets[2 * i] = passes[i].dx, k->offsets[2 * i + 1] = passes[i].dy;
}


u32 keySlot(const WalkKey& k) {
    const u64 h = k.hash ^ (static_cast<u64>(floatBits(k.x)) * 0xC2B2AE3D27D4EB4Full) ^
                  (static_cast<u64>(floatBits(k.y)) * 0x165667B19E3779F9ull) ^ static_cast<u64>(k.style * 31 + k.passes);
    return static_cast<u32>((h ^ (h >> 32)) & (KEPT_WALKS - 1));
}

// The kept walk of the key (the text compared byte by byte), or the free slot it would take;
// *found says which.
KeptWalk* keptFind(const WalkKey& k, const char* s, bool* found) {
    for (u32 i = keySlot(k), probes = 0; probes < KEPT_WALKS; i = (i + 1) & (KEPT_WALKS - 1), ++probes) {
        KeptWalk& w = s_kept[i];
        if (w.generation != s_keptGeneration) {
            *found = false;
            return &w;
        }
        if (sameKey(w.key, k) && std::memcmp(s_keptPool + w.textAt, s, k.length) == 0) {
            *found = true;
            return &w;
        }
    }
    *found = false;
    return nullptr;
}

// The walks last found or kept for texts at their addresses: most texts are drawn from the
// same buffer each frame, some in two places (a title's two copies), so the walks last used
// for an address are tried first without hashing the text. A walk's key is compared (its hash
// and length taken as the text's), then the text's bytes with the kept ones: the same bytes
// have the same hash.
struct RecentWalk {
    const char* text;
    KeptWalk* walk;
};
constexpr u32 RECENT_BITS = 6, RECENT_WAYS = 4;  // sets of four, the last used first
RecentWalk s_recentWalks[1u << RECENT_BITS][RECENT_WAYS];

// Buffers of records drawn one after another lie a record apart: the address is mixed so that
// they spread over the sets.
RecentWalk* recentSet(const char* s) {
    return s_recentWalks[(static_cast<u64>(reinterpret_cast<uptr>(s)) * 0x9E3779B97F4A7C15ull) >> (64 - RECENT_BITS)];
}

void recentUse(const char* s, KeptWalk* w) {
    RecentWalk* set = recentSet(s);
    u32 at = RECENT_WAYS - 1;  // the least recently used goes unless the walk is there
    for (u32 i = 0; i < RECENT_WAYS; ++i)
        if (set[i].text == s && set[i].walk == w) at = i;
    for (; at > 0; --at) set[at] = set[at - 1];
    set[0] = RecentWalk{s, w};
}

KeptWalk* keptRecent(WalkKey* k, const char* s) {
    const RecentWalk* set = recentSet(s);
    for (u32 i = 0; i < RECENT_WAYS; ++i) {
        KeptWalk* w = set[i].walk;
        if (set[i].text != s || !w || w->generation != s_keptGeneration) continue;
        const u32 n = w->key.length;
        k->hash = w->key.hash;
        k->length = n;
        if (!sameKey(w->key, *k)) continue;
        // Compared up to the text's terminator, never past it.
        if (std::strncmp(reinterpret_cast<const char*>(s_keptPool + w->textAt), s, n) == 0 && s[n] == 0) return w;
    }
    return nullptr;
}

// Room in the pool, 16-byte aligned; null when it is full.
u8* keptTake(u32 bytes, u32* at) {
    const u32 start = (s_keptUsed + 15u) & ~15u;
    if (start > KEPT_POOL_BYTES || bytes > KEPT_POOL_BYTES - start) return nullptr;
    s_keptUsed = start + bytes;
    *at = start;
    return s_keptPool + start;
}

void recolour(u8* v, i32 vertices, u32 colour) {
    const u32 argb = dlRgbaToArgb(colour);
    for (i32 i = 0; i < vertices; ++i) std::memcpy(v + i * 28 + DL_QUAD_2D_COLOUR_OFFSET, &argb, 4);
}

// The passes of a kept walk share the font texture and every state: one draw holds them all,
// their quads in pass order, as the draws of one pass after another would lay them. A walk
// longer than a draw's room takes a draw for each run of whole passes that fits.
constexpr i32 KEPT_DRAW_QUADS = 3000;  // 18,000 vertices

// Texts of a batch (textBatchBegin .. textBatchEnd) drawn one after another from their kept
// walks in the same font texture, with nothing drawn between them: their quads follow each
// other in one triangle list, so one draw of them all puts down what their draws in turn do.
// Walks kept in the order they were first drawn lie one after another in the drawing layer's
// buffer and are drawn from it in one call; the others are copied into one draw.
struct BatchPiece {
    const u8* vertices;
    i32 keptFirst;  // -1: not in the drawing layer's buffer
    i32 quads;
};
constexpr i32 BATCH_PIECES = 48;
struct TextBatch {
    i32 depth;  // how many begins are open
    u32 keptGeneration;  // the drawing layer's buffer's, when the first piece was added
    i32 texture;
    i32 count, quads;
    BatchPiece pieces[BATCH_PIECES];
};
TextBatch s_batch;

void flushBatch() {
    TextBatch& b = s_batch;
    if (!b.count) return;
    const i32 depth = dlSetDepthMode(0);
    dlSetTexture(b.texture);
    // The buffer emptied since (its ranges may hold other vertices now): all written afresh.
    const bool inBuffer = b.keptGeneration == dlKeptGeneration();
    for (i32 i = 0; i < b.count;) {
        const BatchPiece& p = b.pieces[i];
        i32 end = i + 1, quads = p.quads;
        if (inBuffer && p.keptFirst >= 0) {
            for (; end < b.count && b.pieces[end].keptFirst == b.pieces[end - 1].keptFirst + b.pieces[end - 1].quads * 6;
                 ++end)
                quads += b.pieces[end].quads;
            if (dlDrawKept(static_cast<u32>(p.keptFirst), static_cast<u32>(quads * 6))) {
                i = end;
                continue;
            }
        }
        // The rest in one draw written afresh.
        i32 rest = 0;
        for (i32 k = i; k < b.count; ++k) rest += b.pieces[k].quads;
        dlBeginQuads(146, 2, rest * 4, DL_TEX_KEEP);
        for (i32 k = i; k < b.count; ++k) dlWriteVertices(b.pieces[k].vertices, b.pieces[k].quads * 6);
        dlEnd();
        break;
    }
    dlSetDepthMode(depth);
    b.count = b.quads = 0;
}

// False when the walk must be drawn now: no batch is open or the walk does not fit the draw
// being collected.
bool batchAdd(const KeptWalk& w, i32 fontTexture) {
    TextBatch& b = s_batch;
    if (!b.depth || w.total > KEPT_DRAW_QUADS) return false;
    if (b.count && (b.texture != fontTexture || b.count == BATCH_PIECES || b.quads + w.total > KEPT_DRAW_QUADS ||
                    b.keptGeneration != w.keptGeneration))
        flushBatch();
    if (!b.count) b.keptGeneration = w.keptGeneration;
    if (w.total)
        b.pieces[b.count++] = BatchPiece{s_keptPool + w.verticesAt, w.keptFirst, w.total};
    b.texture = fontTexture;
    b.quads += w.total;
    return true;
}

void drawKept(KeptWalk& w, const TextPass* passes, i32 n, i32 fontTexture, bool textureBound = false) {
    u8* const all = s_keptPool + w.verticesAt;
    if (w.keptGeneration != dlKeptGeneration()) {
        // The drawing layer's buffer was emptied or went with its device: kept there again.
        i32 total = 0;
        for (i32 k = 0; k < n; ++k) total += w.counted[k];
        w.keptFirst = dlKeptTake(static_cast<u32>(total * 6));
        w.keptGeneration = dlKeptGeneration();
        if (w.keptFirst >= 0) dlKeptWrite(static_cast<u32>(w.keptFirst), all, static_cast<u32>(total * 6));
    }
    const bool inBuffer = w.keptFirst >= 0;
    // Most draws: every pass in its kept colour, all of them in one draw.
    bool recoloured = false;
    for (i32 k = 0; k < n; ++k) recoloured |= w.counted[k] && w.colour[k] != passes[k].colour;
    if (!recoloured && batchAdd(w, fontTexture)) return;
    flushBatch();  // before the colour words of a walk in it may be rewritten
    const i32 depth = dlSetDepthMode(0);
    if (!textureBound) dlSetTexture(fontTexture);
    if (!recoloured && w.total <= KEPT_DRAW_QUADS) {
        if (w.total && !(inBuffer && dlDrawKept(static_cast<u32>(w.keptFirst), static_cast<u32>(w.total * 6)))) {
            dlBeginQuads(146, 2, w.total * 4, DL_TEX_KEEP);
            dlWriteVertices(all, w.total * 6);
            dlEnd();
        }
        dlSetDepthMode(depth);
        return;
    }
    i32 done = 0;  // quads of the passes before this draw's
    for (i32 k = 0; k < n;) {
        i32 quads = 0, end = k;
        do {
            const i32 q = w.counted[end];
            if (q && w.colour[end] != passes[end].colour) {
                u8* v = all + static_cast<u32>(done + quads) * DL_QUAD_2D_BYTES;
                recolour(v, q * 6, passes[end].colour);
                if (inBuffer) dlKeptWrite(static_cast<u32>(w.keptFirst + (done + quads) * 6), v, static_cast<u32>(q * 6));
                w.colour[end] = passes[end].colour;
            }
            quads += q;
            ++end;
        } while (end < n && quads + w.counted[end] <= KEPT_DRAW_QUADS);
        if (quads && !(inBuffer && dlDrawKept(static_cast<u32>(w.keptFirst + done * 6), static_cast<u32>(quads * 6)))) {
            dlBeginQuads(146, 2, quads * 4, DL_TEX_KEEP);
            dlWriteVertices(all + static_cast<u32>(done) * DL_QUAD_2D_BYTES, quads * 6);
            dlEnd();
        }
        done += quads;
        k = end;
    }
    dlSetDepthMode(depth);
}

// The glyph quads collected for n passes, pass after pass, as one draw of them takes them.
u8* writeCollected(u8* out, i32 n) {
    for (i32 k = 0; k < n; ++k)
        for (i32 i = k; i < s_collectedCount; i += n) {
            const CollectedQuad& c = s_collected[i];
            if (c.texture != QUAD_GLYPH) continue;
            const TextQuad& q = c.q;
            out = dlQuadVertices2D(out, q.x0, q.y0, q.x1, q.y1, static_cast<i16>(q.u0), static_cast<i16>(q.v0),
                                   static_cast<i16>(q.u1), static_cast<i16>(q.v1), c.colour);
        }
    return out;
}

// Keeps the walk just collected in slot w (the pens after it in pens); false when it holds an
// icon or the pool is full.
bool keepWalk(KeptWalk* w, const WalkKey& key, const char* s, const DrawPass* drawn, const TextPass* passes, i32 n,
              const Pen& pen) {
    if (!w) return false;
    i32 total = 0;
    for (i32 i = 0; i < s_collectedCount; ++i) {
        const i32 t = s_collected[i].texture;
        if (t != QUAD_GLYPH && t != QUAD_HIDDEN) return false;
    }
    for (i32 k = 0; k < n; ++k) total += drawn[k].counted;
    if (s_keptCount >= KEPT_WALKS * 3 / 4) keptForget();
    // The drawing layer's buffer full: every walk is kept again from the start.
    i32 first = dlKeptTake(static_cast<u32>(total * 6));
    if (first < 0 && s_keptCount > 0) {
        keptForget();
        first = dlKeptTake(static_cast<u32>(total * 6));
    }
    u32 textAt = 0, verticesAt = 0;
    u8* text = keptTake(key.length, &textAt);
    u8* out = text ? keptTake(static_cast<u32>(total) * DL_QUAD_2D_BYTES, &verticesAt) : nullptr;
    if (!out) {
        keptForget();  // the next frames keep their walks again from the start
        return false;
    }
    std::memcpy(text, s, key.length);
    writeCollected(out, n);
    for (i32 k = 0; k < n; ++k) {
        w->counted[k] = drawn[k].counted;
        w->total = total;
        w->colour[k] = passes[k].colour;
    }
    if (first >= 0) dlKeptWrite(static_cast<u32>(first), s_keptPool + verticesAt, static_cast<u32>(total * 6));
    w->keptFirst = first;
    w->keptGeneration = dlKeptGeneration();
    w->key = key;
    w->textAt = textAt;
    w->verticesAt = verticesAt;
    w->penX = pen.x;
    w->penY = pen.y;
    w->generation = s_keptGeneration;
    ++s_keptCount;
    return true;
}

// The passes of a text, each from its offset pen; the first pen after the walk is written back
// to *x, *y. False when the text has more quads than the collection holds: nothing was drawn.
bool drawWalk(f32* x, f32* y, f32 width, const char* s, const TextPass* passes, i32 n, const DrawPass* fade) {
    readScreen();
    const i32 fontTexture = tex().textureId;
    const bool keep = s_keepWalks && !fade;
    WalkKey key;
    KeptWalk* slot = nullptr;
    if (s_batch.count && (s_batch.texture != fontTexture || !keep)) flushBatch();
    if (keep) {
        dlSetTexture(fontTexture);  // its scales are part of the key
        makeKeyState(&key, *x, *y, width, passes, n, fontTexture);
        // Found, the walk is drawn with the font texture just bound for the key.
        if (KeptWalk* recent = keptRecent(&key, s)) {
            drawKept(*recent, passes, n, fontTexture, true);
            *x = recent->penX;
            *y = recent->penY;
            return true;
        }
        key.hash = textHash(s, &key.length);
        bool found = false;
        slot = keptFind(key, s, &found);
        if (slot) recentUse(s, slot);
        if (found) {
            drawKept(*slot, passes, n, fontTexture, true);
            *x = slot->penX;
            *y = slot->penY;
            return true;
        }
    }
    Pen pens[TEXT_MAX_PASSES];
    DrawPass drawn[TEXT_MAX_PASSES];
    for (i32 k = 0; k < n; ++k) {
        const f32 px = *x + passes[k].dx;
        pens[k] = Pen{px, *y + passes[k].dy, px, px};
        drawn[k] = fade ? *fade : DrawPass{};
        drawn[k].colour = passes[k].colour;
        drawn[k].counted = drawn[k].written = 0;
    }
    s_collectedCount = 0;
    textLayout<collectQuad>(pens, n, width, s, drawn);
    if (s_collectedCount > TEXT_COLLECT_SIZE) return false;
    if (keep && keepWalk(slot, key, s, drawn, passes, n, pens[0])) {
        drawKept(*slot, passes, n, fontTexture);
    } else {
        for (i32 k = 0; k < n; ++k) drawCollectedPass(k, n, drawn[k], passes[k].icons, fontTexture);
    }
    *x = pens[0].x;
    *y = pens[0].y;
    return true;
}

void drawString(f32* x, f32* y, f32 width, const char* s, u32 colour, const DrawPass* fade = nullptr) {
    if (!s || !*s) return;
    const TextPass pass{0.0f, 0.0f, colour, !s_outlinePass};
    if (drawWalk(x, y, width, s, &pass, 1, fade)) return;
    DrawPass walked{};
    if (fade) walked = *fade;
    walked.colour = colour;
    drawStringWalks(x, y, width, s, &walked);
}

void drawAt(f32 x, f32 y, f32 width, const char* s, u32 colour) { drawString(&x, &y, width, s, colour); }

void drawPasses(f32 x, f32 y, f32 width, const char* s, const TextPass* passes, i32 n) {
    if (!s || !*s || n <= 0 || n > TEXT_MAX_PASSES) return;
    f32 px = x, py = y;
    if (!s_onePassWalks && drawWalk(&px, &py, width, s, passes, n, nullptr)) return;
    for (i32 k = 0; k < n; ++k) {
        s_outlinePass = !passes[k].icons;
        drawAt(x + passes[k].dx, y + passes[k].dy, width, s, passes[k].colour);
    }
    s_outlinePass = false;
}

// ---- Sizes and wraps kept ---------------------------------------------------------------------
// Measuring and wrapping walk the whole text, and callers ask again each frame for the same
// text: the answers for texts of some length without escapes (whose sizes and key names may
// change with the level and the bindings) are kept, keyed by the text's bytes and the style
// state, and forgotten with the kept walks.

void measureWalk(f32* width, f32* height, const char* s, i32 firstLineOnly);

enum SizeWhat : i32 { SIZE_ALL = 1, SIZE_FIRST_LINE, SIZE_WRAP };
constexpr u32 SIZE_MIN_LENGTH = 12;  // shorter texts are measured faster than looked up

struct SizeKey {
    u64 hash;
    u32 length;
    i32 what;
    i32 style;
    u32 flags;
    f32 widthScale;
    f32 wrapWidth;
};

struct KeptSize {
    SizeKey key;
    u32 generation;
    u32 textAt;
    u32 outAt, outLength;  // a wrap's result
    f32 w, h;
};

constexpr i32 KEPT_SIZES = 1024;  // a power of two
constexpr u32 SIZE_POOL_BYTES = 1u << 20;
KeptSize s_keptSizes[KEPT_SIZES];
u8 s_sizePool[SIZE_POOL_BYTES];
u32 s_sizeUsed, s_sizeCount, s_sizeGeneration;

// The kept answer for the text (generation current), or the free slot it would take, or null
// when the text is not kept at all.
KeptSize* keptSizeFind(SizeKey* key, const char* s, i32 what, f32 wrapWidth) {
    if (!s_keepWalks || !s) return nullptr;
    if (s_sizeGeneration != s_keptGeneration) {  // the walks were forgotten: the sizes go too
        s_sizeGeneration = s_keptGeneration;
        s_sizeUsed = s_sizeCount = 0;
    }
    std::memset(key, 0, sizeof *key);
    key->hash = textHash(s, &key->length);
    if (key->length < SIZE_MIN_LENGTH || std::memchr(s, TEXT_ESCAPE, key->length)) return nullptr;
    key->what = what;
    key->style = s_style;
    key->flags = textFlags;
    key->widthScale = s_widthScale ? *s_widthScale : 0.0f;
    key->wrapWidth = wrapWidth;
    const u32 start = static_cast<u32>((key->hash ^ (key->hash >> 32) ^ static_cast<u64>(what * 7 + key->style)) &
                                       (KEPT_SIZES - 1));
    for (u32 i = start, probes = 0; probes < KEPT_SIZES; i = (i + 1) & (KEPT_SIZES - 1), ++probes) {
        KeptSize& k = s_keptSizes[i];
        if (k.generation != s_keptGeneration) return &k;
        if (std::memcmp(&k.key, key, sizeof *key) == 0 && std::memcmp(s_sizePool + k.textAt, s, key->length) == 0)
            return &k;
    }
    return nullptr;
}

void keptSizeStore(KeptSize* k, const SizeKey& key, const char* s, f32 w, f32 h, const char* out, u32 outLength) {
    if (s_sizeCount >= KEPT_SIZES * 3 / 4 || s_sizeUsed + key.length + outLength > SIZE_POOL_BYTES) {
        keptForget();  // full: everything is laid out once more from the next call on
        return;
    }
    k->key = key;
    k->textAt = s_sizeUsed;
    std::memcpy(s_sizePool + s_sizeUsed, s, key.length);
    s_sizeUsed += key.length;
    k->outAt = s_sizeUsed;
    k->outLength = outLength;
    if (outLength) std::memcpy(s_sizePool + s_sizeUsed, out, outLength);
    s_sizeUsed += outLength;
    k->w = w;
    k->h = h;
    k->generation = s_keptGeneration;
    ++s_sizeCount;
}

// ---- Wrapping helpers ----------------------------------------------------------------------

struct Out {
    char* buf;
    u32 size, len;
    void put(char c) {
        if (len + 1 < size) buf[len++] = c;
    }
    void puts(const char* s, u32 n) {
        for (u32 i = 0; i < n && s[i]; ++i) put(s[i]);
    }
    void trimBlanks() {
        while (len && buf[len - 1] == ' ') --len;
    }
    void end() { buf[len < size ? len : size - 1] = 0; }
};

// Bytes of the word starting at s (not a blank, newline or half-line break): up to the next
// of those or the end, an escape and the byte after it kept together, at most TEXT_WORD_MAX.
u32 wordLength(const char* s) {
    u32 n = 0;
    while (s[n] && s[n] != ' ' && s[n] != '\n' && s[n] != static_cast<char>(TEXT_HALF_LINE) && n < TEXT_WORD_MAX) {
        if (s[n] == static_cast<char>(TEXT_ESCAPE) && s[n + 1]) {
            if (n + 2 > TEXT_WORD_MAX) break;
            n += 2;
        } else {
            ++n;
        }
    }
    return n ? n : 1;
}

f32 widthOf(const char* s, u32 n) {
    char word[TEXT_WORD_MAX + 1];
    if (n > TEXT_WORD_MAX) n = TEXT_WORD_MAX;
    std::memcpy(word, s, n);
    word[n] = 0;
    f32 w;
    measureWalk(&w, nullptr, word, 0);
    return w;
}

bool levelMaskApplies(u32 mask) {
    if (mask & 0x80) return false;
    if ((mask & 0x40) && winLanguage > 0) return true;
    const i32 level = g_gameSetupCurrent.level;
    switch (level) {
    case 103: return mask & 0x01;
    case 101: return mask & 0x02;
    case 102: return mask & 0x08;
    case 104: return mask & 0x10;
    default: break;
    }
    if ((level >= 1 && level <= 82) || level == 100) return mask & 0x04;
    return false;
}

}  // namespace

// ---- State ---------------------------------------------------------------------------------

i32 textSetFont(i32 style) {
    const i32 previous = s_style;
    if (style >= 0 && style < FONT_STYLE_COUNT) s_style = style;
    return previous;
}

i32 textGetFont() { return s_style; }

f32 textLineHeight() { return static_cast<f32>(tex().lineHeight) * startScales().styleY; }

void textSetWidthScale(const f32* scale) { s_widthScale = scale; }

TextLayoutStamp textLayoutStamp() {
    TextLayoutStamp t{};
    t.generation = s_keptGeneration;
    t.style = s_style;
    t.flags = textFlags;
    t.align = textAlign;
    t.widthScale = s_widthScale ? *s_widthScale : 0.0f;
    t.valid = s_keepWalks;
    return t;
}

// ---- Measuring -----------------------------------------------------------------------------

namespace {
void measureWalk(f32* width, f32* height, const char* s, i32 firstLineOnly) {
    f32 maxX = 0.0f, maxBottom = 0.0f;
    if (s && *s) {
        Scales sc = startScales();
        const f32 lineHeight = static_cast<f32>(tex().lineHeight);
        f32 x = 0.0f;
        i32 lines = 0, halfLines = 0;
        for (i32 i = 0; s[i];) {
            const u8 c = static_cast<u8>(s[i]);
            const f32 lineTop = lines * lineHeight * sc.styleY + halfLines * 0.5f * lineHeight * sc.styleY;
            if (c == '\n' || c == TEXT_HALF_LINE) {
                if (c == '\n') ++lines, x = 0.0f;
                else ++halfLines;
                ++i;
                if (firstLineOnly) break;
                continue;
            }
            if (c == '\t') {
                x = tabStop(x, 0.0f);
                if (x > maxX) maxX = x;
                ++i;
                continue;
            }
            if (c == TEXT_ESCAPE) {
                const Escape e = readEscape(s, i, &sc);
                if (!e.next) break;
                if (e.kind != ICON_NONE) {
                    x += e.size;
                    if (x > maxX) maxX = x;
                    if (lineTop + e.size > maxBottom) maxBottom = lineTop + e.size;
                }
                i = e.next;
                continue;
            }
            const u8 m = mapChar(c);
            if (inGlyphRange(m))
                if (const FontGlyph* g = glyph(m - 32)) {
                    const f32 bottom = lineTop + (g->yOffset + g->height) * sc.y;
                    if (bottom > maxBottom) maxBottom = bottom;
                }
            x += charAdvance(s, i) * sc.advance();
            if (x > maxX) maxX = x;
            ++i;
        }
    }
    if (width) *width = maxX;
    if (height) *height = maxBottom;
}
}  // namespace

void textMeasure(f32* width, f32* height, const char* s, i32 firstLineOnly) {
    SizeKey key;
    KeptSize* k = keptSizeFind(&key, s, firstLineOnly ? SIZE_FIRST_LINE : SIZE_ALL, 0.0f);
    if (k && k->generation == s_keptGeneration) {
        if (width) *width = k->w;
        if (height) *height = k->h;
        return;
    }
    f32 w, h;
    measureWalk(&w, &h, s, firstLineOnly);
    if (k) keptSizeStore(k, key, s, w, h, nullptr, 0);
    if (width) *width = w;
    if (height) *height = h;
}

f32 textWidth(const char* s) {
    f32 w;
    textMeasure(&w, nullptr, s, 0);
    return w;
}

f32 textHeight(const char* s) {
    f32 h;
    textMeasure(nullptr, &h, s, 0);
    return h;
}

f32 textFirstLineWidth(const char* s) {
    f32 w;
    textMeasure(&w, nullptr, s, 1);
    return w;
}

void textSize(i32* width, i32* height, const char* s) {
    f32 w, h;
    textMeasure(&w, &h, s, 0);
    if (width) *width = static_cast<i32>(w);
    if (height) *height = static_cast<i32>(h);
}

i32 textLength(const char* s) { return s ? static_cast<i32>(std::strlen(s)) : 0; }

f32 textAlignX(const char* s, f32 x, f32 width) {
    if (textAlign == TEXT_ALIGN_CENTRE) {
        const f32 spare = width - textFirstLineWidth(s);
        return x + (spare > 0.0f ? spare : 0.0f) * 0.5f;
    }
    if (textAlign == TEXT_ALIGN_RIGHT) return x - textFirstLineWidth(s);
    return x;
}

// ---- Wrapping ------------------------------------------------------------------------------

const char* textExpandButtons(const char* s) {
    Out out{s_expandBuffer, TEXT_WRAP_SIZE, 0};
    for (i32 i = 0; s && s[i];) {
        if (s[i] != static_cast<char>(TEXT_ESCAPE)) {
            out.put(s[i++]);
            continue;
        }
        const char k = s[i + 1];
        if (!k) break;
        i += 2;
        const char* a = nullptr;
        const char* b = nullptr;
        switch (k) {
        case '1': a = ctrlButtonKeyNames(32); break;
        case '2': a = ctrlButtonKeyNames(128); break;
        case '3': a = ctrlButtonKeyNames(64); break;
        case '4': a = ctrlButtonKeyNames(16); break;
        case 'G': a = ctrlButtonKeyNames(1024); break;
        case 'H': a = ctrlButtonKeyNames(16384); break;
        case 'I': a = ctrlButtonKeyNames(2048); break;
        case 'A': a = ctrlButtonKeyNames(1), b = ctrlButtonKeyNames(2); break;
        case 'B': a = ctrlButtonKeyNames(4), b = ctrlButtonKeyNames(8); break;
        case 'D': a = textGet(6518); break;
        case 'E': a = textGet(6519); break;
        default: break;  // dropped with the escape
        }
        if (a) out.puts(a, TEXT_WRAP_SIZE);
        if (a && b) out.put(',');
        if (b) out.puts(b, TEXT_WRAP_SIZE);
    }
    out.end();
    return s_expandBuffer;
}

namespace {
const char* wrapWalk(const char* s, f32 width);
}  // namespace

const char* textWrap(const char* s, f32 width) {
    SizeKey key;
    KeptSize* k = keptSizeFind(&key, s, SIZE_WRAP, width);
    if (k && k->generation == s_keptGeneration) {
        std::memcpy(s_wrapBuffer, s_sizePool + k->outAt, k->outLength);
        s_wrapBuffer[k->outLength] = 0;
        return s_wrapBuffer;
    }
    const char* out = wrapWalk(s, width);
    if (k) keptSizeStore(k, key, s, 0.0f, 0.0f, out, static_cast<u32>(std::strlen(out)));
    return out;
}

namespace {
const char* wrapWalk(const char* s, f32 width) {
    const char* src = textExpandButtons(s);
    Out out{s_wrapBuffer, TEXT_WRAP_SIZE, 0};
    // No width, or one no line can be measured against (NaN, infinite): nothing wraps.
    if (width == 0.0f || !std::isfinite(width)) {
        out.puts(src, TEXT_WRAP_SIZE);
        out.end();
        return s_wrapBuffer;
    }
    f32 lineWidth = 0.0f;
    for (const char* p = src; *p;) {
        if (*p == '\n' || *p == static_cast<char>(TEXT_HALF_LINE)) {
            out.put(*p++);
            lineWidth = 0.0f;
            continue;
        }
        const bool blank = *p == ' ';
        const u32 n = blank ? 1 : wordLength(p);
        const f32 w = widthOf(p, n);
        if (lineWidth + w <= width) {
            out.puts(p, n);
            lineWidth += w;
            p += n;
            continue;
        }
        if (blank) {  // the blank that caused the break is dropped
            out.trimBlanks();
            out.put('\n');
            lineWidth = 0.0f;
            ++p;
            continue;
        }
        if (w > width) {
            // Wider than a whole line: cut where it stops fitting.
            u32 fit = 0;
            for (u32 k = 1; k < n; ++k) {
                if (p[k - 1] == static_cast<char>(TEXT_ESCAPE)) continue;  // never between an escape's bytes
                if (lineWidth + widthOf(p, k) > width) break;
                fit = k;
            }
            if (fit > 1) {
                out.puts(p, fit);
                out.put('\n');
                lineWidth = 0.0f;
                p += fit;
                continue;
            }
            if (lineWidth == 0.0f) {  // not even two characters fit: the word overflows
                out.puts(p, n);
                lineWidth = w;
                p += n;
                continue;
            }
        }
        out.trimBlanks();
        out.put('\n');
        lineWidth = 0.0f;
    }
    out.end();
    return s_wrapBuffer;
}
}  // namespace

f32 textCountLines(const char* s, f32 width) {
    if (!s || !*s) return 0.0f;
    const char* w = width != 0.0f ? textWrap(s, width) : s;
    f32 lines = 1.0f;
    for (; *w; ++w) {
        if (*w == '\n') lines += 1.0f;
        else if (*w == static_cast<char>(TEXT_HALF_LINE)) lines += 0.5f;
    }
    return lines;
}

void textPrefixButton(char* dest, u32 destSize, const char* text, i32 action) {
    static const char ESCAPES[4] = {'2', '1', '4', '3'};
    if (!dest || destSize == 0) return;
    char prefix[4] = {0, 0, 0, 0};
    if (action >= 0 && action < 4) {
        prefix[0] = static_cast<char>(TEXT_ESCAPE);
        prefix[1] = ESCAPES[action];
        prefix[2] = ' ';
    }
    std::snprintf(dest, destSize, "%s%s", prefix, text ? text : "");
}

// ---- Drawing ---------------------------------------------------------------------------------

void textDrawPosF(f32* x, f32* y, const char* s, u32 colour) { drawString(x, y, 0.0f, s, colour); }

void textDraw(f32 x, f32 y, const char* s, u32 colour) { textDrawPosF(&x, &y, s, colour); }

void textDrawPosI(i32* x, i32* y, const char* s, u32 colour) {
    f32 fx = static_cast<f32>(*x), fy = static_cast<f32>(*y);
    textDrawPosF(&fx, &fy, s, colour);
    *x = static_cast<i32>(fx);
    *y = static_cast<i32>(fy);
}

void textDrawWrapped(f32 x, f32 y, f32 width, const char* s, u32 colour) { drawAt(x, y, width, s, colour); }

void textDrawFade(f32 x, f32 y, f32 width, const char* s, u32 colour, f32 bandTop, f32 fadeInEnd, f32 fadeOutStart,
                  f32 bandBottom) {
    DrawPass fade{};
    fade.fade = true;
    fade.bandTop = bandTop;
    fade.fadeInEnd = fadeInEnd;
    fade.fadeOutStart = fadeOutStart;
    fade.bandBottom = bandBottom;
    drawString(&x, &y, width, s, colour, &fade);
}

namespace {
// An outline's four halos, then the body.
struct OutlinePasses {
    TextPass at[5];
    OutlinePasses(u32 colour, u32 outline)
        : at{{-2.0f, 0.0f, outline, false}, {0.0f, -1.0f, outline, false}, {2.0f, 0.0f, outline, false},
             {0.0f, 1.0f, outline, false}, {0.0f, 0.0f, colour, true}} {}
};
}  // namespace

void textDrawWrappedOutlined(f32 x, f32 y, f32 width, const char* s, u32 colour, u32 outline) {
    drawPasses(x, y, width, s, OutlinePasses(colour, outline).at, 5);
}

void textDrawOutlined(f32 x, f32 y, const char* s, u32 colour, u32 outline) {
    textDrawWrappedOutlined(x, y, 0.0f, s, colour, outline);
}

i32 textOutlinedQuads(f32 x, f32 y, const char* s, u32 colour, u32 outline, u8* out, i32 maxQuads, i32* texture,
                      i32* bodyQuads) {
    const OutlinePasses outlined(colour, outline);
    const TextPass* passes = outlined.at;
    constexpr i32 n = 5;
    *texture = tex().textureId;
    *bodyQuads = 0;
    if (!s || !*s) return 0;
    readScreen();
    Pen pens[n];
    DrawPass drawn[n];
    for (i32 k = 0; k < n; ++k) {
        const f32 px = x + passes[k].dx;
        pens[k] = Pen{px, y + passes[k].dy, px, px};
        drawn[k] = DrawPass{};
        drawn[k].colour = passes[k].colour;
    }
    s_collectedCount = 0;
    textLayout<collectQuad>(pens, n, 0.0f, s, drawn);
    if (s_collectedCount > TEXT_COLLECT_SIZE) return -1;
    i32 total = 0;
    for (i32 i = 0; i < s_collectedCount; ++i)
        if (s_collected[i].texture != QUAD_GLYPH && s_collected[i].texture != QUAD_HIDDEN) return -1;
    for (const DrawPass& d : drawn) total += d.counted;
    if (total > maxQuads) return -1;
    writeCollected(out, n);
    *bodyQuads = drawn[n - 1].counted;
    return total;
}

void textDrawWrappedGlow(f32 x, f32 y, f32 width, const char* s, u32 colour, u32 glow) {
    const u32 alpha = colour & 0xFF;
    if (!alpha) return;
    flushBatch();  // drawn in the blend mode in force before this one
    const i32 blend = dlSetBlendMode(1);
    const f32 iconScale = s_iconScale;
    s_iconScale = 1.3f;
    const u32 halo = (glow & 0xFFFFFF00u) | (alpha >> 1);
    TextPass passes[TEXT_MAX_PASSES];
    i32 n = 0;
    for (i32 dy = -1; dy <= 2; ++dy)
        for (i32 dx = -1; dx <= 1; ++dx)
            if (dx || dy) passes[n++] = {static_cast<f32>(dx), static_cast<f32>(dy), halo, false};
    passes[n++] = {0.0f, 0.0f, TEXT_GREY | alpha, true};
    passes[n++] = {0.0f, 1.0f, halo, false};
    drawPasses(x, y, width, s, passes, n);
    flushBatch();
    s_iconScale = iconScale;
    dlSetBlendMode(blend);
}

void textDrawGlow(f32 x, f32 y, const char* s, u32 colour, u32 glow) {
    textDrawWrappedGlow(x, y, 0.0f, s, colour, glow);
}

void textDrawShadowed(f32 x, f32 y, const char* s, u32 colour, u32 alpha) {
    textDrawGlow(x, y, s, (colour & 0xFFFFFF00u) | (alpha & 0xFF), 0x00000000u);
}

// ---- Level hooks -----------------------------------------------------------------------------

bool textFontTexturePreloaded(i32 row) {
    if (row < 0 || row >= FONT_TEXTURE_COUNT || !fontTextures[row].file) return false;
    return levelMaskApplies(fontTextures[row].levelMask);
}

void textPreload() {
    for (i32 row = 0; row < FONT_TEXTURE_COUNT; ++row) {
        if (!textFontTexturePreloaded(row)) continue;
        const FontTexture& t = fontTextures[row];
        if (t.levelMask & 0x20) {
            s_textureOptions[0] = -1, s_textureOptions[1] = 0, s_textureOptions[2] = 3, s_textureOptions[3] = 0;
            preloadAddTexture(t.file, s_textureOptions);
        } else {
            preloadAddTexture(t.file, nullptr);
        }
    }
}

void textReset() {
    if (!s_converted) {
        for (i32 row = 0; row < FONT_TEXTURE_COUNT; ++row) {
            FontGlyph* g = fontTextures[row].glyphs;
            if (!g) continue;
            // Textures sharing one table convert it once.
            bool seen = false;
            for (i32 r = 0; r < row; ++r) seen |= fontTextures[r].glyphs.get() == g;
            if (seen) continue;
            std::memcpy(s_storedGlyphs[row], g, sizeof(FontGlyph) * FONT_GLYPH_COUNT);
            for (i32 i = 0; i < FONT_GLYPH_COUNT; ++i) {
                const u16 right = g[i].width, bottom = g[i].height;
                g[i].width = static_cast<u16>(right - g[i].left + 1);
                g[i].height = static_cast<u16>(bottom - g[i].top + 1);
                g[i].top = static_cast<u16>(g[i].top - 1);
            }
        }
        s_converted = true;
    }
    textRestart();
}

void textRestart() {
    keptForget();
    for (i32 row = 0; row < FONT_TEXTURE_COUNT; ++row) {
        FontTexture& t = fontTextures[row];
        // A texture not loaded at this level has no entry in this level's texture table.
        t.textureId = -1;
        if (!textFontTexturePreloaded(row)) continue;
        if (const PreloadRequest* r = preloadFindTexture(t.file)) t.textureId = r->result;
    }
    textFlags = 0;
    textAlign = TEXT_ALIGN_LEFT;
    textSetFont(FONT_DEFAULT_STYLE);
}

void textBatchBegin() { ++s_batch.depth; }

void textBatchEnd() {
    if (s_batch.depth > 0 && --s_batch.depth == 0) flushBatch();
}

void textWalkEveryPassForTests(bool on) { s_onePassWalks = on; }

void textKeepWalksForTests(bool on) {
    s_keepWalks = on;
    keptForget();
}

void textResetForTests() {
    keptForget();
    s_batch.depth = 0;
    s_keepWalks = true;
    if (s_converted) {
        for (i32 row = 0; row < FONT_TEXTURE_COUNT; ++row) {
            FontGlyph* g = fontTextures[row].glyphs;
            bool seen = false;
            for (i32 r = 0; r < row; ++r) seen |= fontTextures[r].glyphs.get() == g;
            if (g && !seen) std::memcpy(g, s_storedGlyphs[row], sizeof(FontGlyph) * FONT_GLYPH_COUNT);
        }
        s_converted = false;
    }
    for (FontTexture& t : fontTextures) t.textureId = -1;
    textFlags = 0;
    textAlign = TEXT_ALIGN_LEFT;
    s_style = FONT_DEFAULT_STYLE;
    s_widthScale = nullptr;
    s_outlinePass = false;
    s_iconScale = 1.0f;
}
