// The data kit's font sheets and sprite placeholders: the tables the game compiles in are
// what the tool makes from the fonts, every glyph's ink lies in the rows the game draws,
// and the sample textures load by the names the game asks for.
#include "core/font.h"
#include "core/gui.h"
#include "datakit/font.h"
#include "datakit/sprites.h"
#include "platform/emtest.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>

namespace {

// The layouts are compared as generated source text, so the check covers exactly what the tool
// would write into the tables.
TEST(FontSheet, TheCommittedTablesAreWhatTheToolMakes) {
    for (int f = 0; f < datakit::FONT_SHEET_COUNT; ++f) {
        const datakit::FontSheetSpec& spec = datakit::fontSheetSpec(f);
        datakit::FontLayout fresh;
        std::string error;
        ASSERT_TRUE(datakit::fontBuildLayout(spec, &fresh, &error)) << error;
        const datakit::FontLayout& built = datakit::fontCommittedLayout(f);
        EXPECT_EQ(datakit::fontTablesSource(spec, fresh), datakit::fontTablesSource(spec, built))
            << spec.name << ": run fontgen src/core and commit the tables";
    }
    // The game's copy is the same source (before the first level reset converts it).
    textResetForTests();
    // The glyph table of sheet 0 is compared byte for byte.
    EXPECT_EQ(std::memcmp(fontTextures[0].glyphs.get(), datakit::fontCommittedLayout(0).glyphs,
                          sizeof(FontGlyph) * FONT_GLYPH_COUNT), 0);
    // One kerning entry serves as a spot check that font record 24 points at the table of sheet 1.
    EXPECT_EQ(fontRecords[24].kerning.get()[14], datakit::fontCommittedLayout(1).kerning[14]);
}

// Every glyph first claims the pixels of its cell in a map the size of the sheet, then each inked
// pixel must fall on a claimed one. That catches overlapping cells as well as ink the game would
// cut off.
TEST(FontSheet, EveryGlyphsInkLiesInTheRowsTheGameDraws) {
    for (int f = 0; f < datakit::FONT_SHEET_COUNT; ++f) {
        const datakit::FontSheetSpec& spec = datakit::fontSheetSpec(f);
        const datakit::FontLayout& layout = datakit::fontCommittedLayout(f);
        datakit::DdsImage sheet;
        std::string error;
        ASSERT_TRUE(datakit::fontRenderSheet(spec, layout, &sheet, &error)) << error;
        std::vector<int> owner(sheet.pixels.size(), -1);
        for (int g = 0; g < FONT_GLYPH_COUNT; ++g) {
            // In this stored form `width` and `height` hold the right and bottom edges, not
            // extents.
            const FontGlyph& c = layout.glyphs[g];  // stored: left, top, right, bottom
            ASSERT_LE(c.left, c.width) << g;
            // The right edge is itself a column of the cell and must be less than the sheet width.
            // The bottom edge may equal the sheet height, because the last row used is one less.
            ASSERT_LT(c.width, spec.sheetWidth) << g;
            ASSERT_LE(c.height, spec.sheetHeight) << g;
            // The rows are shifted up by one against the stored edges. For the 'A' checked below,
            // the cell covers rows 56 to 77 and columns 46 to 71.
            for (int y = c.top - 1; y <= c.height - 1; ++y)
                for (int x = c.left; x <= c.width; ++x) {
                    int& o = owner[static_cast<size_t>(y) * sheet.width + x];
                    EXPECT_EQ(o, -1) << spec.name << ": cells " << o << " and " << g << " overlap";
                    o = g;
                }
        }
        std::vector<int> ink(FONT_GLYPH_COUNT, 0);
        for (size_t i = 0; i < sheet.pixels.size(); ++i) {
            // The top byte is alpha; pixels without any are blank and may lie anywhere.
            if (!(sheet.pixels[i] >> 24)) continue;
            // This has to stop the test, because an owner of -1 would index `ink` out of bounds on
            // the line after it.
            ASSERT_GE(owner[i], 0) << spec.name << ": ink outside every cell at " << i % sheet.width << ","
                                   << i / sheet.width;
            ++ink[owner[i]];
        }
        // Glyph 0 is character 32, the space, which has no ink. Slots whose code point is 0 are
        // exempt as well.
        for (int g = 1; g < FONT_GLYPH_COUNT; ++g) {
            if (datakit::fontGlyphCodePoint(g)) {
                EXPECT_GT(ink[g], 0) << spec.name << " glyph " << g;
            }
        }
    }
    // Fixed numbers pin one glyph of the committed table, so a sheet packed differently shows up
    // here even if its cells are consistent.
    const FontGlyph& a = datakit::fontCommittedLayout(0).glyphs['A' - 32];
    EXPECT_EQ(a.left, 46);
    EXPECT_EQ(a.top, 57);
    EXPECT_EQ(a.width, 71);
    EXPECT_EQ(a.height, 78);
    EXPECT_EQ(a.yOffset, 4);
}

TEST(FontSheet, TheSpriteDataIsTheGamesTable) {
    for (int row = 0; row < GUI_SPRITE_COUNT; ++row) {
        // The two tables are tied together by row number alone, so a row inserted or moved in one
        // must be matched in the other.
        EXPECT_STREQ(datakit::spriteRowName(row), guiSprites[row].name.get()) << row;
        EXPECT_EQ(datakit::spriteRowMask(row), guiSprites[row].levelMask) << row;
    }
    struct Size { int row; u32 w, h; };
    const Size sizes[] = {{GUI_ROW_BUTTONS, 128, 64}, {GUI_ROW_AMOUNTBAR, 64, 32}, {GUI_ROW_EDGE_CORNER, 16, 16},
                          {GUI_ROW_EDGE, 32, 32}, {GUI_ROW_STDBUTTON1, 32, 32}};
    for (const Size& s : sizes) {
        const datakit::DdsImage img = datakit::spritePlaceholder(s.row);
        EXPECT_EQ(img.width, s.w) << s.row;
        EXPECT_EQ(img.height, s.h) << s.row;
    }
    // The arrow pieces and the bar's halves are where the game samples them.
    const datakit::DdsImage arrows = datakit::spritePlaceholder(GUI_ROW_BUTTONS);
    // The index is y * width + x, so this is x 90, y 48 on a sheet 128 pixels wide.
    EXPECT_NE(arrows.pixels[48 * 128 + 90] >> 24, 0u);   // left arrow, near its wide end
    EXPECT_NE(arrows.pixels[60 * 128 + 112] >> 24, 0u);  // up arrow, near its base
    EXPECT_EQ(arrows.pixels[10 * 128 + 10] >> 24, 0u);
    const datakit::DdsImage bar = datakit::spritePlaceholder(GUI_ROW_AMOUNTBAR);
    // The low byte is blue. Rows 8 and 24 lie in the upper and lower half of the 32-row image, at
    // the same column.
    EXPECT_GT(bar.pixels[8 * 64 + 32] & 0xFF, bar.pixels[24 * 64 + 32] & 0xFF);  // filled above empty
}

// The empty subclass gives these tests a suite name of their own while keeping the TextureTable
// fixture.
class SampleTextures : public TextureTable {};

TEST_F(SampleTextures, LoadByTheNamesTheGameAsks) {
    std::string error;
    ASSERT_TRUE(datakit::writeSampleFonts(".", &error)) << error;
    ASSERT_TRUE(datakit::writeSampleSprites(".", &error)) << error;
    struct Case { const char* name; u16 w, h; };
    const Case cases[] = {{"textures/misc/impact.raw", 512, 256}, {"textures/misc/book.raw", 256, 128},
                          {"textures/misc/booklight.raw", 256, 128}, {"textures/misc/buttons.raw", 128, 64},
                          {"textures/misc/pda/bg1.raw", 32, 32}, {"textures/misc/mm_cursor75.raw", 32, 32}};
    for (const Case& c : cases) {
        // Starting from -1 exposes a load that fails without setting the index, before it is used
        // to look up the entry.
        i32 out = -1;
        emLoadTextureFile(c.name, nullptr, &out);
        ASSERT_GE(out, 0) << c.name;
        EXPECT_EQ(entry(out).allocWidth, c.w) << c.name;
        EXPECT_EQ(entry(out).allocHeight, c.h) << c.name;
    }
}

}  // namespace
