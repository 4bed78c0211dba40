// Fonts and text drawing: three bitmap font textures with their glyph tables, 32 styles,
// kerning, accented letters drawn as a base letter plus a mark, the control characters
// and escapes inside strings, measuring, word wrapping and the draw calls.
//
// Text is 8-bit. Inside strings:
//   10          next line
//   '`' (0x60)  half-line break (y down half a line, x stays)
//   9           tab stop every 60 pixels from the draw's start x (from 0 when measuring)
//   11 's'|'h'|'w' digits   size from here on: that percentage of the style's scales,
//                           height or width
//   11 'A'..'K' an icon of the icon table; 11 '1'..'9' a button icon
//   128..255    accented letters through the accent maps
// Colours are console RGBA words: red in the high byte, alpha in the low byte, 0x7F full.
#pragma once
#include "core/types.h"

constexpr i32 FONT_TEXTURE_COUNT = 10;   // rows 0, 2 and 3 are used
constexpr i32 FONT_STYLE_COUNT = 32;
constexpr i32 FONT_GLYPH_COUNT = 103;    // characters 32..127, then seven extra marks (128..134)
constexpr i32 FONT_CLASS_COUNT = 96;     // characters 32..127
constexpr i32 FONT_KERNING_CLASSES = 13;
constexpr i32 FONT_KERNING_COUNT = FONT_KERNING_CLASSES * FONT_KERNING_CLASSES;
constexpr i32 FONT_COMPOSITE_COUNT = 12;
constexpr i32 FONT_ICON_COUNT = 11;      // 'A'..'K'
constexpr i32 FONT_BUTTON_ICON_COUNT = 9;  // '1'..'9'
constexpr i32 FONT_DEFAULT_STYLE = 24;

constexpr u8 TEXT_ESCAPE = 11;
constexpr u8 TEXT_HALF_LINE = 0x60;
constexpr u32 TEXT_WRAP_SIZE = 3000;     // the wrap and expand buffers, terminator included
constexpr u32 TEXT_WORD_MAX = 500;       // longer words are cut
constexpr f32 TEXT_TAB_WIDTH = 60.0f;

constexpr u32 TEXT_FLAG_HALF_SIZE = 1u << 0;
constexpr u32 TEXT_FLAG_FIXED = 1u << 1;   // fixed advances for every style

constexpr u32 TEXT_ALIGN_LEFT = 0;
constexpr u32 TEXT_ALIGN_CENTRE = 1;       // centred in the given width
constexpr u32 TEXT_ALIGN_RIGHT = 2;        // ends at x

// A glyph of a font texture. The built-in tables hold the stored form (left, top, right,
// bottom: inclusive texels) until the first textReset turns them, in place, into
// (left, top - 1, width, height).
struct FontGlyph {
    u16 left;
    u16 top;
    u16 width;     // stored form: right
    u16 height;    // stored form: bottom
    i8 yOffset;    // ink rows below the line top
};
static_assert(sizeof(FontGlyph) == 10);

// Kerning classes and the extra advance of one character 32..127.
struct FontClass {
    i32 rightClass;   // its column when it follows another character
    i32 leftClass;    // its row when another character follows it
    i32 extraAdvance;
};
static_assert(sizeof(FontClass) == 12);

// How an accented character draws its mark.
struct FontComposite {
    u8 mark;          // glyph drawn as the mark ('`', '^', '.', '|', '~', 'o', 130..133)
    u32 mirror;       // 0: the mark's texture is mirrored left to right
    i32 xOffset, yOffset;
    f32 xScale, yScale;
    i32 repeat;       // marks drawn, each `step` further right
    i32 step;
    u32 spare;
};
static_assert(sizeof(FontComposite) == 36);

struct FontTexture {
    Ptr32<const char> file;
    u32 levelMask;          // levels at which the texture is preloaded (textPreload)
    Ptr32<FontGlyph> glyphs;
    Ptr32<const FontComposite> composites;
    i32 lineHeight;         // pixels
    i32 fixedAdvance;       // a character's width when drawn with fixed advances
    i32 digitOneInset;      // '1' is drawn this much further right with fixed advances
    i32 textureId;          // -1 until bound at the level reset
};
static_assert(sizeof(FontTexture) == 32);

struct FontRecord {
    u32 textureRow;
    u32 fixedAdvance;       // 0 proportional
    f32 xScale, yScale;
    Ptr32<const FontClass> classes;   // null: no kerning
    Ptr32<const i32> kerning;         // 13 x 13, [left class x 13 + right class]
    i32 spacing;            // letter spacing in pixels
};
static_assert(sizeof(FontRecord) == 28);

struct FontIcon {
    i32 spriteRow;          // UI sprite row, -1 none
    u32 animShift;          // frame = (frame counter >> shift) mod frames
    f32 widthFactor;
    u32 spare;
};
static_assert(sizeof(FontIcon) == 16);

extern FontTexture fontTextures[FONT_TEXTURE_COUNT];
extern FontRecord fontRecords[FONT_STYLE_COUNT];
extern FontIcon fontIcons[FONT_ICON_COUNT];
extern const u8 fontAccentBase[128];       // characters 128..255: the letter drawn and measured
extern const u8 fontAccentComposite[128];  // characters 128..255: composite rule 1..12, 0 none
extern const FontComposite fontCompositesA[FONT_COMPOSITE_COUNT];  // impact
extern const FontComposite fontCompositesB[FONT_COMPOSITE_COUNT];  // book, booklight

// ---- Text state ---------------------------------------------------------------------------
extern u32 textFlags;   // TEXT_FLAG_*
extern u32 textAlign;   // TEXT_ALIGN_*

i32 textSetFont(i32 style);               // returns the previous style; outside 0..31 ignored
i32 textGetFont();
f32 textLineHeight();                      // the current style's line height in pixels
void textSetWidthScale(const f32* scale);  // null: none; the value multiplies the x scale

// What a text's sizes, wraps and glyph places depend on besides its bytes: the state in force
// and the generation of the kept answers (renewed by the level's text reset and whenever the
// kept answers are forgotten). A caller may keep a layout while the stamp it was made under
// compares equal. valid is false while texts are laid out afresh each time (tests).
struct TextLayoutStamp {
    u32 generation;
    i32 style;
    u32 flags, align;
    f32 widthScale;  // 0 without one
    bool valid;
    bool operator==(const TextLayoutStamp& o) const {
        return valid && o.valid && generation == o.generation && style == o.style && flags == o.flags &&
               align == o.align && widthScale == o.widthScale;
    }
};
TextLayoutStamp textLayoutStamp();

// ---- Measuring and wrapping -----------------------------------------------------------------
void textMeasure(f32* width, f32* height, const char* s, i32 firstLineOnly);
f32 textWidth(const char* s);
f32 textHeight(const char* s);
f32 textFirstLineWidth(const char* s);
void textSize(i32* width, i32* height, const char* s);
i32 textLength(const char* s);
// The string with line breaks inserted (one static buffer, valid until the next call).
const char* textWrap(const char* s, f32 width);
f32 textCountLines(const char* s, f32 width);
f32 textAlignX(const char* s, f32 x, f32 width);
// The string with button escapes replaced by key names (one static buffer).
const char* textExpandButtons(const char* s);
// dest = the action's button escape, a blank and the text (action 0..3), cut to fit the
// destSize bytes of dest with its terminator.
void textPrefixButton(char* dest, u32 destSize, const char* text, i32 action);

// ---- Drawing --------------------------------------------------------------------------------
void textDraw(f32 x, f32 y, const char* s, u32 colour);
void textDrawPosF(f32* x, f32* y, const char* s, u32 colour);   // the pen is written back
void textDrawPosI(i32* x, i32* y, const char* s, u32 colour);
void textDrawWrapped(f32 x, f32 y, f32 width, const char* s, u32 colour);
// Glyphs are clipped to the band bandTop..bandBottom and fade in above fadeInEnd and out
// below fadeOutStart.
void textDrawFade(f32 x, f32 y, f32 width, const char* s, u32 colour, f32 bandTop, f32 fadeInEnd,
                  f32 fadeOutStart, f32 bandBottom);
void textDrawWrappedOutlined(f32 x, f32 y, f32 width, const char* s, u32 colour, u32 outline);
void textDrawOutlined(f32 x, f32 y, const char* s, u32 colour, u32 outline);
void textDrawWrappedGlow(f32 x, f32 y, f32 width, const char* s, u32 colour, u32 glow);
void textDrawGlow(f32 x, f32 y, const char* s, u32 colour, u32 glow);
// The glyph quads textDrawOutlined(x, y, s, colour, outline) draws in the state in force, for a
// caller that keeps them: written to out (DL_QUAD_2D_BYTES a quad) in the order its one draw takes
// them, the outline's quads first and the body's (*bodyQuads of them) last. The number of quads,
// or -1 when the text holds an icon or more than maxQuads quads (it is then to be drawn with
// textDrawOutlined). *texture is the font texture they are drawn with.
i32 textOutlinedQuads(f32 x, f32 y, const char* s, u32 colour, u32 outline, u8* out, i32 maxQuads, i32* texture,
                      i32* bodyQuads);
void textDrawShadowed(f32 x, f32 y, const char* s, u32 colour, u32 alpha);

// Texts drawn between textBatchBegin and textBatchEnd, with no other draw and no change of the
// drawing state between them, may share draws (their picture is the same). Batches nest; the
// outermost end draws what is left.
void textBatchBegin();
void textBatchEnd();

// ---- Level hooks ----------------------------------------------------------------------------
void textPreload();
void textReset();     // converts the glyph tables on its first call, then textRestart
void textRestart();
bool textFontTexturePreloaded(i32 row);  // the row's level mask applies at the current level

// Test hook: the glyph tables back in their stored form and the state as at start-up.
void textResetForTests();
// Test hook: outlined and glowing text walk the text once per pass instead of once for all.
void textWalkEveryPassForTests(bool on);
// Test hook: every text is walked each time it is drawn, none drawn from a kept walk.
void textKeepWalksForTests(bool on);
