#include "datakit/font.h"

#include "datakit/datakit.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <memory>

#include <ft2build.h>
#include FT_FREETYPE_H

namespace datakit {

namespace committed {
#include "core/font_tables_impact.inc"
#include "core/font_tables_book.inc"
#include "core/font_tables_booklight.inc"
}  // namespace committed

namespace {

// The accent rules that place a grave-accent mark: rule 1 (acute) of each table.
const FontSheetSpec SPECS[FONT_SHEET_COUNT] = {
    // 'A' of the impact sheet keeps its place, (46, 57)-(71, 78) with y offset 4: the 26 x 22
    // cell of a 24 x 22 letter.
    {"impact", "DejaVuSans-Bold.ttf", 30, 26, -2, 0, 512, 256, 'A', 46, 57, 71, 78, 4},
    {"book", "DejaVuSans.ttf", 17, 15, -1, -2, 256, 128, -1, 0, 0, 0, 0, 0},
    {"booklight", "DejaVuSansCondensed.ttf", 14, 13, -1, -2, 256, 128, -1, 0, 0, 0, 0, 0},
};

// The extra marks, characters 128..134.
const u32 EXTRA_MARKS[FONT_GLYPH_COUNT - FONT_CLASS_COUNT] = {
    0x00B4,  // 128 acute accent
    0x00A8,  // 129 diaeresis
    0x00A1,  // 130 inverted exclamation mark
    0x00BF,  // 131 inverted question mark
    0x00DF,  // 132 sharp s
    0x00B8,  // 133 cedilla
    0x00B0,  // 134 degree sign
};

struct FtLibrary {
    FT_Library lib = nullptr;
    FT_Face face = nullptr;
    ~FtLibrary() {
        if (face) FT_Done_Face(face);
        if (lib) FT_Done_FreeType(lib);
    }
};

bool openFace(const FontSheetSpec& spec, FtLibrary* ft, std::string* error) {
    const std::string path = std::string(FONT_DEJAVU_DIR) + "/" + spec.fontFile;
    if (FT_Init_FreeType(&ft->lib)) {
        *error = "FreeType does not start";
        return false;
    }
    if (FT_New_Face(ft->lib, path.c_str(), 0, &ft->face)) {
        *error = "cannot read the font " + path + " (package fonts-dejavu-core)";
        return false;
    }
    if (FT_Set_Pixel_Sizes(ft->face, 0, spec.pixelSize)) {
        *error = "cannot size the font " + path;
        return false;
    }
    return true;
}

// One rendered glyph: coverage rows, where its ink sits and how far it advances.
struct Bitmap {
    i32 width = 0, rows = 0;
    i32 left = 0;      // columns from the pen to the ink
    i32 top = 0;       // rows from the ink's top down to the baseline
    i32 advance = 0;   // pixels
    std::vector<u8> coverage;
};

bool renderGlyph(FT_Face face, u32 codePoint, Bitmap* out) {
    *out = Bitmap{};
    if (!codePoint) return true;
    if (FT_Load_Char(face, codePoint, FT_LOAD_RENDER)) return false;
    const FT_GlyphSlot g = face->glyph;
    out->width = static_cast<i32>(g->bitmap.width);
    out->rows = static_cast<i32>(g->bitmap.rows);
    out->left = g->bitmap_left;
    out->top = g->bitmap_top;
    out->advance = static_cast<i32>((g->advance.x + 32) >> 6);
    out->coverage.resize(static_cast<size_t>(out->width) * out->rows);
    for (i32 y = 0; y < out->rows; ++y)
        for (i32 x = 0; x < out->width; ++x)
            out->coverage[static_cast<size_t>(y) * out->width + x] = g->bitmap.buffer[y * g->bitmap.pitch + x];
    return true;
}

bool hasInk(const Bitmap& b) { return b.width > 0 && b.rows > 0; }

// Blank columns left of the ink inside the cell.
i32 cellPadLeft(const Bitmap& b) { return std::max(1, b.left + 1); }

struct Cell {
    i32 width, height, yOffset, extra;
};

Cell glyphCell(const FontSheetSpec& spec, const Bitmap& b, int index, i32 lowercaseCell) {
    Cell c{};
    if (!hasInk(b)) {
        // Space (and the empty cell of 127): a blank row as wide as the advance.
        c.width = std::max(1, b.advance);
        c.height = 1;
        c.yOffset = static_cast<i8>(spec.baseline - 1);
        c.extra = b.advance - c.width - spec.spacing;
        return c;
    }
    c.width = cellPadLeft(b) + b.width + 1;
    if (index == TEXT_HALF_LINE - 32) c.width = std::max(c.width, lowercaseCell - 2 * spec.graveOffset);
    c.height = b.rows;
    c.yOffset = spec.baseline - b.top;
    c.extra = b.advance - c.width - spec.spacing;
    return c;
}

// Where the ink goes inside a cell of that width.
i32 inkColumn(const Bitmap& b, int index, i32 cellWidth) {
    if (index == TEXT_HALF_LINE - 32) return std::max(0, (cellWidth - b.width) / 2);
    return cellPadLeft(b);
}

// ---- Kerning classes -----------------------------------------------------------------------

// Squared distance of two vectors of kerning values.
i64 distance2(const std::vector<i32>& a, const std::vector<f64>& centre) {
    f64 d = 0;
    for (size_t i = 0; i < a.size(); ++i) d += (a[i] - centre[i]) * (a[i] - centre[i]);
    return static_cast<i64>(d * 16.0);
}

// Groups the vectors into FONT_KERNING_CLASSES classes; class 0 holds the all-zero ones.
// Deterministic: farthest-point seeds, then a fixed number of Lloyd steps.
std::vector<i32> cluster(const std::vector<std::vector<i32>>& vectors) {
    const size_t n = vectors.size(), dim = vectors.empty() ? 0 : vectors[0].size();
    std::vector<i32> cls(n, 0);
    std::vector<size_t> members;
    for (size_t i = 0; i < n; ++i)
        if (std::any_of(vectors[i].begin(), vectors[i].end(), [](i32 v) { return v != 0; })) members.push_back(i);
    if (members.empty()) return cls;

    std::vector<std::vector<f64>> centres(1, std::vector<f64>(dim, 0.0));  // class 0: zero
    while (centres.size() < static_cast<size_t>(FONT_KERNING_CLASSES)) {
        i64 best = 0;
        size_t pick = n;
        for (size_t i : members) {
            i64 nearest = -1;
            for (const auto& c : centres) {
                const i64 d = distance2(vectors[i], c);
                if (nearest < 0 || d < nearest) nearest = d;
            }
            if (nearest > best) best = nearest, pick = i;
        }
        if (pick == n) break;  // fewer distinct vectors than classes
        centres.emplace_back(vectors[pick].begin(), vectors[pick].end());
    }
    for (int step = 0; step < 32; ++step) {
        for (size_t i : members) {
            i64 nearest = -1;
            for (size_t k = 0; k < centres.size(); ++k) {
                const i64 d = distance2(vectors[i], centres[k]);
                if (nearest < 0 || d < nearest) nearest = d, cls[i] = static_cast<i32>(k);
            }
        }
        for (size_t k = 1; k < centres.size(); ++k) {
            std::vector<f64> sum(dim, 0.0);
            size_t count = 0;
            for (size_t i : members)
                if (cls[i] == static_cast<i32>(k)) {
                    for (size_t j = 0; j < dim; ++j) sum[j] += vectors[i][j];
                    ++count;
                }
            if (count)
                for (size_t j = 0; j < dim; ++j) centres[k][j] = sum[j] / static_cast<f64>(count);
        }
    }
    return cls;
}

void buildKerning(FT_Face face, FontLayout* out) {
    // K[a][b]: pixels between the characters a and b (32..127) when b follows a.
    std::vector<std::vector<i32>> rows(FONT_CLASS_COUNT, std::vector<i32>(FONT_CLASS_COUNT, 0));
    std::vector<std::vector<i32>> cols(FONT_CLASS_COUNT, std::vector<i32>(FONT_CLASS_COUNT, 0));
    if (FT_HAS_KERNING(face)) {
        for (int a = 1; a < FONT_CLASS_COUNT - 1; ++a)
            for (int b = 1; b < FONT_CLASS_COUNT - 1; ++b) {
                FT_Vector k{};
                FT_Get_Kerning(face, FT_Get_Char_Index(face, 32 + a), FT_Get_Char_Index(face, 32 + b),
                               FT_KERNING_DEFAULT, &k);
                const i32 px = static_cast<i32>(std::lround(static_cast<f64>(k.x) / 64.0));
                rows[a][b] = px;
                cols[b][a] = px;
            }
    }
    const std::vector<i32> left = cluster(rows), right = cluster(cols);
    for (int c = 0; c < FONT_CLASS_COUNT; ++c) {
        out->classes[c].leftClass = left[c];
        out->classes[c].rightClass = right[c];
    }
    for (int l = 0; l < FONT_KERNING_CLASSES; ++l)
        for (int r = 0; r < FONT_KERNING_CLASSES; ++r) {
            f64 sum = 0;
            i32 count = 0;
            for (int a = 0; a < FONT_CLASS_COUNT; ++a)
                for (int b = 0; b < FONT_CLASS_COUNT; ++b)
                    if (left[a] == l && right[b] == r) sum += rows[a][b], ++count;
            out->kerning[l * FONT_KERNING_CLASSES + r] =
                (l == 0 || r == 0 || !count) ? 0 : static_cast<i32>(std::lround(sum / count));
        }
}

// ---- Packing -------------------------------------------------------------------------------

struct Box {
    i32 x0, y0, x1, y1;  // exclusive ends
    bool overlaps(const Box& o) const { return x0 < o.x1 && o.x0 < x1 && y0 < o.y1 && o.y0 < y1; }
};

// A cell's reserved area: its columns and one gap column, the ink rows with a clear row
// above and below.
Box reserved(const FontGlyph& g) {
    return {g.left, g.top - 2, g.width + 2, g.height + 1};  // stored form: width = right, height = bottom
}

std::string hexName(int index) {
    char buf[64];
    const u32 cp = fontGlyphCodePoint(index);
    if (cp >= 33 && cp < 127 && cp != '\\')
        std::snprintf(buf, sizeof buf, "'%c'", static_cast<char>(cp));
    else
        std::snprintf(buf, sizeof buf, "U+%04X", cp);
    return buf;
}

std::string capitalised(const char* name) {
    std::string s = name;
    if (!s.empty() && s[0] >= 'a' && s[0] <= 'z') s[0] = static_cast<char>(s[0] - 'a' + 'A');
    return s;
}

}  // namespace

const FontSheetSpec& fontSheetSpec(int sheet) { return SPECS[std::clamp(sheet, 0, FONT_SHEET_COUNT - 1)]; }

u32 fontGlyphCodePoint(int index) {
    if (index < 0 || index >= FONT_GLYPH_COUNT) return 0;
    if (index < FONT_CLASS_COUNT) return index == 95 ? 0 : static_cast<u32>(32 + index);
    return EXTRA_MARKS[index - FONT_CLASS_COUNT];
}

bool fontBuildLayout(const FontSheetSpec& spec, FontLayout* out, std::string* error) {
    FtLibrary ft;
    if (!openFace(spec, &ft, error)) return false;
    *out = FontLayout{};

    std::vector<Bitmap> bitmaps(FONT_GLYPH_COUNT);
    for (int i = 0; i < FONT_GLYPH_COUNT; ++i)
        if (!renderGlyph(ft.face, fontGlyphCodePoint(i), &bitmaps[i])) {
            *error = std::string(spec.name) + ": FreeType cannot render " + hexName(i);
            return false;
        }
    const i32 lowercaseCell = cellPadLeft(bitmaps['o' - 32]) + bitmaps['o' - 32].width + 1;

    std::vector<Cell> cells(FONT_GLYPH_COUNT);
    for (int i = 0; i < FONT_GLYPH_COUNT; ++i) cells[i] = glyphCell(spec, bitmaps[i], i, lowercaseCell);

    std::vector<Box> taken;
    if (spec.pinnedChar >= 32) {
        const int p = spec.pinnedChar - 32;
        const Cell& c = cells[p];
        if (c.width != spec.pinnedRight - spec.pinnedLeft + 1 || c.height != spec.pinnedBottom - spec.pinnedTop + 1 ||
            c.yOffset != spec.pinnedYOffset) {
            char buf[160];
            std::snprintf(buf, sizeof buf, "%s: %s renders as a %d x %d cell at y offset %d, not %d x %d at %d",
                          spec.name, hexName(p).c_str(), c.width, c.height, c.yOffset,
                          spec.pinnedRight - spec.pinnedLeft + 1, spec.pinnedBottom - spec.pinnedTop + 1,
                          spec.pinnedYOffset);
            *error = buf;
            return false;
        }
        out->glyphs[p] = {spec.pinnedLeft, spec.pinnedTop, spec.pinnedRight, spec.pinnedBottom, spec.pinnedYOffset};
        taken.push_back(reserved(out->glyphs[p]));
    }

    i32 shelfHeight = 0;
    for (const Cell& c : cells) shelfHeight = std::max(shelfHeight, c.height + 2);
    i32 x = 0, y = 0;
    for (int i = 0; i < FONT_GLYPH_COUNT; ++i) {
        if (i == spec.pinnedChar - 32) continue;
        const Cell& c = cells[i];
        for (;;) {
            if (x + c.width > static_cast<i32>(spec.sheetWidth)) x = 0, y += shelfHeight;
            if (y + c.height + 2 > static_cast<i32>(spec.sheetHeight)) {
                *error = std::string(spec.name) + ": the glyphs do not fit the sheet";
                return false;
            }
            const FontGlyph g{static_cast<u16>(x), static_cast<u16>(y + 2), static_cast<u16>(x + c.width - 1),
                              static_cast<u16>(y + c.height + 1), static_cast<i8>(c.yOffset)};
            const Box box = reserved(g);
            auto hit = std::find_if(taken.begin(), taken.end(), [&](const Box& t) { return t.overlaps(box); });
            if (hit != taken.end()) {
                x = hit->x1;
                continue;
            }
            out->glyphs[i] = g;
            taken.push_back(box);
            x += c.width + 1;
            break;
        }
    }
    for (int i = 0; i < FONT_CLASS_COUNT; ++i) out->classes[i].extraAdvance = cells[i].extra;
    buildKerning(ft.face, out);
    return true;
}

std::string fontTablesSource(const FontSheetSpec& spec, const FontLayout& layout) {
    const std::string name = capitalised(spec.name);
    std::string s;
    char line[160];
    std::snprintf(line, sizeof line,
                  "// The %s font: %s at %u pixels, baseline %d. Generated by tools/fontgen; do not edit.\n",
                  spec.name, spec.fontFile, spec.pixelSize, spec.baseline);
    s += line;
    s += "// Included by core/font_tables.cpp and by the data kit, which renders the sheet\n";
    std::snprintf(line, sizeof line, "// \"textures/misc/%s.raw\" from these rectangles.\n\n", spec.name);
    s += line;

    s += "// left, top, right, bottom (inclusive texels), y offset\n";
    s += "FontGlyph fontGlyphs" + name + "[FONT_GLYPH_COUNT] = {\n";
    for (int i = 0; i < FONT_GLYPH_COUNT; ++i) {
        const FontGlyph& g = layout.glyphs[i];
        std::snprintf(line, sizeof line, "    {%3u, %3u, %3u, %3u, %3d},  // %3d %s\n", g.left, g.top, g.width,
                      g.height, g.yOffset, 32 + i, hexName(i).c_str());
        s += line;
    }
    s += "};\n\n// right class, left class, extra advance\n";
    s += "const FontClass fontClasses" + name + "[FONT_CLASS_COUNT] = {\n";
    for (int i = 0; i < FONT_CLASS_COUNT; ++i) {
        const FontClass& c = layout.classes[i];
        std::snprintf(line, sizeof line, "    {%2d, %2d, %3d},  // %3d %s\n", c.rightClass, c.leftClass, c.extraAdvance,
                      32 + i, hexName(i).c_str());
        s += line;
    }
    s += "};\n\n// [left class of a character x 13 + right class of the next]\n";
    s += "const i32 fontKerning" + name + "[FONT_KERNING_COUNT] = {\n";
    for (int l = 0; l < FONT_KERNING_CLASSES; ++l) {
        s += "   ";
        for (int r = 0; r < FONT_KERNING_CLASSES; ++r) {
            std::snprintf(line, sizeof line, " %2d,", layout.kerning[l * FONT_KERNING_CLASSES + r]);
            s += line;
        }
        s += "\n";
    }
    s += "};\n";
    return s;
}

const FontLayout& fontCommittedLayout(int sheet) {
    static FontLayout layouts[FONT_SHEET_COUNT];
    static bool made = false;
    if (!made) {
        const FontGlyph* glyphs[FONT_SHEET_COUNT] = {committed::fontGlyphsImpact, committed::fontGlyphsBook,
                                                      committed::fontGlyphsBooklight};
        const FontClass* classes[FONT_SHEET_COUNT] = {committed::fontClassesImpact, committed::fontClassesBook,
                                                       committed::fontClassesBooklight};
        const i32* kerning[FONT_SHEET_COUNT] = {committed::fontKerningImpact, committed::fontKerningBook,
                                                committed::fontKerningBooklight};
        for (int f = 0; f < FONT_SHEET_COUNT; ++f) {
            std::copy(glyphs[f], glyphs[f] + FONT_GLYPH_COUNT, layouts[f].glyphs);
            std::copy(classes[f], classes[f] + FONT_CLASS_COUNT, layouts[f].classes);
            std::copy(kerning[f], kerning[f] + FONT_KERNING_COUNT, layouts[f].kerning);
        }
        made = true;
    }
    return layouts[std::clamp(sheet, 0, FONT_SHEET_COUNT - 1)];
}

bool fontRenderSheet(const FontSheetSpec& spec, const FontLayout& layout, DdsImage* out, std::string* error) {
    FtLibrary ft;
    if (!openFace(spec, &ft, error)) return false;
    out->width = spec.sheetWidth;
    out->height = spec.sheetHeight;
    out->pixels.assign(static_cast<size_t>(out->width) * out->height, 0x00FFFFFFu);
    for (int i = 0; i < FONT_GLYPH_COUNT; ++i) {
        Bitmap b;
        if (!renderGlyph(ft.face, fontGlyphCodePoint(i), &b)) {
            *error = std::string(spec.name) + ": FreeType cannot render " + hexName(i);
            return false;
        }
        if (!hasInk(b)) continue;
        // The ink goes into the rows the game draws: top - 1 .. bottom - 1.
        const FontGlyph& g = layout.glyphs[i];
        const i32 x0 = g.left, x1 = g.width;           // stored form: right
        const i32 y0 = g.top - 1, y1 = g.height - 1;   // stored form: bottom
        const i32 inkX = x0 + inkColumn(b, i, x1 - x0 + 1);
        for (i32 by = 0; by < b.rows; ++by)
            for (i32 bx = 0; bx < b.width; ++bx) {
                const i32 px = inkX + bx, py = y0 + by;
                if (px < x0 || px > x1 || py < y0 || py > y1) continue;
                if (px >= static_cast<i32>(out->width) || py >= static_cast<i32>(out->height)) continue;
                const u32 a = b.coverage[static_cast<size_t>(by) * b.width + bx];
                out->pixels[static_cast<size_t>(py) * out->width + px] = (a << 24) | 0x00FFFFFFu;
            }
    }
    return true;
}

bool writeSampleFonts(const std::string& out, std::string* error) {
    for (int f = 0; f < FONT_SHEET_COUNT; ++f) {
        DdsImage sheet;
        if (!fontRenderSheet(SPECS[f], fontCommittedLayout(f), &sheet, error)) return false;
        if (!ddsWriteTextureByName(out, SPECS[f].name, sheet, DdsFormat::A8R8G8B8)) {
            *error = std::string("cannot write the font sheet ") + ddsPathByName(SPECS[f].name);
            return false;
        }
    }
    return true;
}

}  // namespace datakit
