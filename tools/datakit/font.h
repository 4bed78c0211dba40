// Font sheets and the glyph, class and kerning tables the game compiles in, from one
// source: a free font of Debian's fonts-dejavu-core rendered with FreeType.
//
// fontgen lays a font out (fontBuildLayout) and writes its tables as source
// ("src/core/font_tables_<name>.inc", fontTablesSource). The sheet textures are rendered
// from those committed tables (fontRenderSheet), so that every glyph's ink lies inside
// the rectangle the game draws, whatever FreeType build renders it.
//
// Cell conventions shared with the game's text layout:
//   - a glyph record holds left, top, right, bottom (inclusive) and the y offset of its ink
//     from the line top; the game draws texture rows top - 1 .. bottom - 1, so the ink
//     occupies those rows and row `bottom` stays clear;
//   - a cell is one blank column, the ink, one blank column (more on the left where the
//     glyph has a left bearing); the class table's extra advance makes
//     spacing + extra + cell width equal the font's advance;
//   - the grave accent is only ever drawn as an accent mark, so its cell is widened to a
//     lowercase letter's width with the ink centred: the marks then sit over the letters.
#pragma once
#include "core/font.h"
#include "datakit/dds.h"

#include <string>
#include <vector>

namespace datakit {

struct FontSheetSpec {
    const char* name;         // "impact": the texture "textures/misc/impact.raw"
    const char* fontFile;     // under FONT_DEJAVU_DIR
    u32 pixelSize;            // FreeType pixel height
    i32 baseline;             // rows from the line top
    i32 spacing;              // letter spacing of the styles that use the sheet
    i32 graveOffset;          // x offset of the acute and grave rules of the sheet's accents
    u32 sheetWidth, sheetHeight;
    // A glyph whose stored rectangle is fixed (-1: none), and that rectangle.
    i32 pinnedChar;
    u16 pinnedLeft, pinnedTop, pinnedRight, pinnedBottom;
    i8 pinnedYOffset;
};

constexpr const char* FONT_DEJAVU_DIR = "/usr/share/fonts/truetype/dejavu";
constexpr int FONT_SHEET_COUNT = 3;  // impact, book, booklight: the texture rows 0, 2, 3

const FontSheetSpec& fontSheetSpec(int sheet);

// The code point FreeType renders for glyph index 0..102 (0: an empty cell).
u32 fontGlyphCodePoint(int index);

struct FontLayout {
    FontGlyph glyphs[FONT_GLYPH_COUNT];   // stored form: left, top, right, bottom, y offset
    FontClass classes[FONT_CLASS_COUNT];
    i32 kerning[FONT_KERNING_COUNT];
};

// Renders every glyph, packs the cells into the sheet and derives the kerning classes.
// False with a message when the font cannot be read, the cells do not fit, or the pinned
// glyph does not come out at its fixed size.
bool fontBuildLayout(const FontSheetSpec& spec, FontLayout* out, std::string* error);

// The ".inc" source of a layout (the arrays fontGlyphs<Name>, fontClasses<Name>,
// fontKerning<Name>).
std::string fontTablesSource(const FontSheetSpec& spec, const FontLayout& layout);

// The tables the game was built with, for sheet `sheet`.
const FontLayout& fontCommittedLayout(int sheet);

// The sheet for a layout: white texels whose alpha is the glyph coverage.
bool fontRenderSheet(const FontSheetSpec& spec, const FontLayout& layout, DdsImage* out,
                     std::string* error);

// The three sheets of the committed tables as "textures/misc/<name>.dds" under `out`.
bool writeSampleFonts(const std::string& out, std::string* error);

}  // namespace datakit
