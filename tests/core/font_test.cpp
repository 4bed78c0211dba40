// Fonts and text: the built-in tables, measuring and wrapping per font and style, and the
// glyph quads a text produces in the null device's recordings (kerning, accents, escapes,
// tab stops, icons, the outline, glow and fade draws).
#include "core/ctrl.h"
#include "core/fonttest.h"
#include "core/lang.h"
#include "core/time.h"

#include <cmath>
#include <cstring>
#include <limits>
#include <string>

namespace {

constexpr u32 GREY = 0x7F7F7F7Fu;  // console RGBA

u32 argbOf(u32 rgba) { return (rgba >> 8) | (rgba << 24); }

class Text : public FontDevice {
protected:
    void SetUp() override {
        FontDevice::SetUp();
        textSetFont(24);  // book at 1.0: one glyph pixel per screen pixel
    }
    // The book glyph of a character, as converted.
    static const FontGlyph& book(char c) { return fontTextures[2].glyphs[static_cast<u8>(c) - 32]; }
    static std::vector<SeenQuad> drawn(size_t from = 0) { return glyphQuads(from, 256, 128); }
};

// ---- Tables ------------------------------------------------------------------------------------

TEST_F(Text, GlyphTablesAreConvertedOnceInPlace) {
    textResetForTests();
    const FontGlyph& a = fontTextures[0].glyphs['A' - 32];
    EXPECT_EQ(a.left, 46);
    EXPECT_EQ(a.top, 57);
    EXPECT_EQ(a.width, 71);  // stored form: right, bottom
    EXPECT_EQ(a.height, 78);
    EXPECT_EQ(a.yOffset, 4);
    textReset();
    textReset();
    EXPECT_EQ(a.left, 46);
    EXPECT_EQ(a.top, 56);
    EXPECT_EQ(a.width, 26);
    EXPECT_EQ(a.height, 22);
    EXPECT_EQ(a.yOffset, 4);
}

TEST_F(Text, StylesPickTheirTexturesScalesAndSpacing) {
    struct Case { i32 style; u32 row; f32 sx, sy; i32 spacing; const FontClass* classes; };
    const Case cases[] = {
        {0, 0, 0.208f, 0.33f, -2, fontRecords[0].classes}, {6, 0, 0.325f, 1.05f, 1, fontRecords[0].classes},
        {16, 0, 1.8f, 1.4f, -3, fontRecords[0].classes},   {17, 3, 0.55f, 0.75f, -1, fontRecords[17].classes},
        {24, 2, 1.0f, 1.0f, -1, fontRecords[22].classes},  {27, 3, 1.1f, 1.4f, -1, fontRecords[22].classes},
        {31, 2, 1.1f, 1.5f, -1, fontRecords[22].classes},
    };
    for (const Case& c : cases) {
        const FontRecord& r = fontRecords[c.style];
        EXPECT_EQ(r.textureRow, c.row) << c.style;
        EXPECT_FLOAT_EQ(r.xScale, c.sx) << c.style;
        EXPECT_FLOAT_EQ(r.yScale, c.sy) << c.style;
        EXPECT_EQ(r.spacing, c.spacing) << c.style;
        EXPECT_EQ(r.classes.get(), c.classes) << c.style;  // style 27: booklight with book's kerning
        EXPECT_EQ(r.fixedAdvance, 0u);
    }
    EXPECT_NE(fontRecords[17].classes.get(), fontRecords[22].classes.get());
    EXPECT_EQ(fontTextures[2].composites.get(), fontTextures[3].composites.get());
    EXPECT_EQ(fontAccentBase[0xE9 - 128], 'e');
    EXPECT_EQ(fontAccentBase[0xC7 - 128], 'C');
    EXPECT_EQ(fontAccentBase[0xDF - 128], ' ');
    EXPECT_EQ(fontAccentComposite[0x92 - 128], 1);
    EXPECT_EQ(fontAccentComposite[0xE7 - 128], 12);
}

// ---- Measuring ---------------------------------------------------------------------------------

TEST_F(Text, MeasuresPerFontAndStyle) {
    struct Case { i32 style; const char* s; f32 width, height; };
    const Case cases[] = {
        {0, "AV", 9.152f, 8.58f},                 {5, "Hello, world", 131.3f, 15.75f},
        {14, "T.", 33.8f, 28.6f},                 {17, "Wo", 11.0f, 10.5f},
        {21, "1/2:3", 32.0f, 15.0f},              {24, "A", 12.0f, 15.0f},
        {24, "AV", 23.0f, 15.0f},                 {24, "A V", 29.0f, 15.0f},
        {24, "\x0bs200" "Ab", 46.0f, 30.0f},      {26, "Hello, world", 160.0f, 27.2f},
        {27, "\xe9t\xe9", 23.1f, 19.6f},          {24, "", 0.0f, 0.0f},
    };
    for (const Case& c : cases) {
        textSetFont(c.style);
        f32 w = -1, h = -1;
        textMeasure(&w, &h, c.s, 0);
        EXPECT_NEAR(w, c.width, 1e-3) << c.style << " " << c.s;
        EXPECT_NEAR(h, c.height, 1e-3) << c.style << " " << c.s;
    }
    textSetFont(24);
    EXPECT_LT(textWidth("AV"), textWidth("A") + textWidth("V"));  // kerned
    f32 w = -1, h = -1;
    textMeasure(&w, &h, nullptr, 0);
    EXPECT_EQ(w, 0.0f);
    EXPECT_EQ(h, 0.0f);
}

TEST_F(Text, MeasuringFollowsLinesTabsEscapesAndFlags) {
    EXPECT_FLOAT_EQ(textWidth("A\tB"), 60.0f + textWidth("B"));      // the tab counted from 0
    EXPECT_FLOAT_EQ(textWidth("AAAAAAA\tB"), 120.0f + textWidth("B"));
    EXPECT_FLOAT_EQ(textFirstLineWidth("AB\nABCDEF"), textWidth("AB"));
    EXPECT_FLOAT_EQ(textFirstLineWidth("AB`ABCDEF"), textWidth("AB"));
    EXPECT_FLOAT_EQ(textHeight("A\nA"), 19.0f + textHeight("A"));
    EXPECT_FLOAT_EQ(textHeight("A`A"), 9.5f + textHeight("A"));
    EXPECT_FLOAT_EQ(textCountLines("a\nb`c", 0.0f), 2.5f);
    EXPECT_FLOAT_EQ(textCountLines("", 100.0f), 0.0f);
    EXPECT_EQ(textLength("abc\x0b" "1"), 5);

    // Icons: a line high (20 pixels at level 102), the icon table's width factors.
    EXPECT_FLOAT_EQ(textWidth("\x0b" "1"), 19.0f);
    EXPECT_FLOAT_EQ(textWidth("\x0b" "D"), 19.0f * 1.4f);
    EXPECT_FLOAT_EQ(textWidth("\x0b" "A"), 19.0f * 1.2f);
    g_gameSetupCurrent.level = 102;
    EXPECT_FLOAT_EQ(textWidth("\x0b" "9"), 20.0f);
    g_gameSetupCurrent.level = 1;
    // Past the icon table, and escapes cut off by the end of the text: nothing.
    EXPECT_FLOAT_EQ(textWidth("ab\x0bZ"), textWidth("ab"));
    EXPECT_FLOAT_EQ(textWidth("ab\x0b"), textWidth("ab"));
    EXPECT_FLOAT_EQ(textWidth("ab\x0bs"), textWidth("ab"));

    const f32 plain = textWidth("Hello");
    textFlags = TEXT_FLAG_HALF_SIZE;
    EXPECT_FLOAT_EQ(textWidth("Hello"), plain * 0.5f);
    textFlags = TEXT_FLAG_FIXED;
    EXPECT_FLOAT_EQ(textWidth("1.:/x"), 11.0f + 7.0f + 7.0f + 6.0f + 11.0f);
    textFlags = 0;
    const f32 two = 2.0f;
    textSetWidthScale(&two);
    EXPECT_FLOAT_EQ(textWidth("Hello"), plain * 2.0f);
    textSetWidthScale(nullptr);

    // The accented letters measure as their base letters; ß as its mark.
    EXPECT_FLOAT_EQ(textWidth("\xe9"), textWidth("e"));
    EXPECT_FLOAT_EQ(textWidth("\xdf"), static_cast<f32>(book(static_cast<char>(132)).width));
}

TEST_F(Text, AlignmentStartsTheFirstLine) {
    const f32 w = textFirstLineWidth("Hello\nHello, world");
    textAlign = TEXT_ALIGN_CENTRE;
    EXPECT_FLOAT_EQ(textAlignX("Hello\nHello, world", 10.0f, 100.0f), 10.0f + (100.0f - w) * 0.5f);
    EXPECT_FLOAT_EQ(textAlignX("Hello, world", 10.0f, 20.0f), 10.0f);  // wider than the width
    textAlign = TEXT_ALIGN_RIGHT;
    EXPECT_FLOAT_EQ(textAlignX("Hello\nHello, world", 200.0f, 0.0f), 200.0f - w);
    textAlign = TEXT_ALIGN_LEFT;
    EXPECT_FLOAT_EQ(textAlignX("Hello", 10.0f, 100.0f), 10.0f);
}

// ---- Wrapping ----------------------------------------------------------------------------------

TEST_F(Text, WrapsWordsToTheWidth) {
    struct Case { i32 style; f32 width; const char* in; const char* out; };
    const Case cases[] = {
        {24, 100.0f, "The quick brown fox jumps over the lazy dog", "The quick\nbrown fox\njumps over\nthe lazy\ndog"},
        {24, 80.0f, "Supercalifragilisticexpialidocious word", "Supercali\nfragilistic\nexpialido\ncious\nword"},
        {24, 0.0f, "no  wrapping at width 0", "no  wrapping at width 0"},
        {24, 1000.0f, "lines\nstay`apart", "lines\nstay`apart"},
        {24, 40.0f, "ab    cd", "ab\ncd"},  // blanks before a break go
        {24, 2.0f, "W", "W"},                 // not two characters fit: the word overflows
        {14, 150.0f, "Hello big world", "Hello\nbig\nworld"},
        {17, 40.0f, "Hello big world", "Hello big\nworld"},
    };
    for (const Case& c : cases) {
        textSetFont(c.style);
        EXPECT_STREQ(textWrap(c.in, c.width), c.out) << c.style << " " << c.in;
    }
    textSetFont(24);
    EXPECT_FLOAT_EQ(textCountLines("The quick brown fox jumps over the lazy dog", 100.0f), 5.0f);
}

TEST_F(Text, WrapAndExpandStayInsideTheirBuffers) {
    std::string big;
    for (int i = 0; i < 4000; ++i) big += "ab ";
    const char* wrapped = textWrap(big.c_str(), 200.0f);
    EXPECT_LT(std::strlen(wrapped), TEXT_WRAP_SIZE);
    EXPECT_LT(std::strlen(textExpandButtons(big.c_str())), TEXT_WRAP_SIZE);
    std::string buttons;
    for (int i = 0; i < 2000; ++i) buttons += "\x0b" "A";
    EXPECT_LT(std::strlen(textExpandButtons(buttons.c_str())), TEXT_WRAP_SIZE);
    // A word longer than 500 characters is cut into pieces that still join up.
    const std::string word(700, 'i');
    EXPECT_EQ(std::string(textWrap(word.c_str(), 100000.0f)), word);
    // A width no line can be measured against wraps nothing and returns.
    const f32 odd[] = {std::numeric_limits<f32>::quiet_NaN(), std::numeric_limits<f32>::infinity(),
                       -std::numeric_limits<f32>::infinity()};
    for (f32 w : odd) EXPECT_STREQ(textWrap("two words\nand more", w), "two words\nand more") << w;
}

TEST_F(Text, ButtonEscapesBecomeKeyNames) {
    const std::string k32 = ctrlButtonKeyNames(32), k1 = ctrlButtonKeyNames(1), k2 = ctrlButtonKeyNames(2);
    EXPECT_EQ(std::string(textExpandButtons("press \x0b" "1 now")), "press " + k32 + " now");
    EXPECT_EQ(std::string(textExpandButtons("\x0b" "A")), k1 + "," + k2);
    EXPECT_EQ(std::string(textExpandButtons("\x0b" "D")), std::string(textGet(6518)));
    // Other escapes go with their following character; one cut off by the end goes too.
    EXPECT_STREQ(textExpandButtons("a\x0bs50b\x0bZc"), "a50bc");
    EXPECT_STREQ(textExpandButtons("ab\x0b"), "ab");
    char dest[64];
    textPrefixButton(dest, sizeof dest, "Jump", 0);
    EXPECT_STREQ(dest, "\x0b" "2 Jump");
    textPrefixButton(dest, sizeof dest, "Look", 3);
    EXPECT_STREQ(dest, "\x0b" "3 Look");
    // Cut to the destination, terminator included; nothing beyond it is written.
    char small[8];
    std::memset(small, 'x', sizeof small);
    textPrefixButton(small, 6, "Crouch", 1);
    EXPECT_STREQ(small, "\x0b" "1 Cr");
    EXPECT_EQ(small[6], 'x');
}

// ---- Glyph quads -------------------------------------------------------------------------------

TEST_F(Text, GlyphQuadsCarryPositionsTextureRectanglesAndColour) {
    textDraw(10.0f, 20.0f, "AV", 0x40506070u);
    const std::vector<SeenQuad> q = drawn();
    ASSERT_EQ(q.size(), 2u);
    ASSERT_EQ(nullDraws().size(), 1u);  // one quad primitive for the whole text
    const FontGlyph& a = book('A');
    EXPECT_FLOAT_EQ(q[0].x0, 10.0f);
    EXPECT_FLOAT_EQ(q[0].x1, 10.0f + a.width);
    EXPECT_FLOAT_EQ(q[0].y0, 20.0f + a.yOffset);
    EXPECT_FLOAT_EQ(q[0].y1, 20.0f + a.yOffset + a.height);
    EXPECT_NEAR(q[0].u0, a.left * 16.0f, 0.01);
    EXPECT_NEAR(q[0].v0, a.top * 16.0f, 0.01);
    EXPECT_NEAR(q[0].u1, (a.left + a.width) * 16.0f, 0.01);
    EXPECT_NEAR(q[0].v1, (a.top + a.height) * 16.0f, 0.01);
    EXPECT_EQ(q[0].argb, argbOf(0x40506070u));
    // 'V' follows at the kerned advance of 'A'.
    EXPECT_FLOAT_EQ(q[1].x0, 10.0f + textWidth("AV") - textWidth("V"));
    EXPECT_LT(q[1].x0 - q[0].x0, textWidth("A"));
}

TEST_F(Text, AccentedLettersDrawTheirMarks) {
    textDraw(10.0f, 20.0f, "\xe9\xed\xe8", GREY);  // e acute, i acute, e grave
    const std::vector<SeenQuad> q = drawn();
    ASSERT_EQ(q.size(), 6u);
    const FontGlyph& e = book('e');
    const FontGlyph& grave = book('`');
    EXPECT_NEAR(q[0].u0, e.left * 16.0f, 0.01);
    // Acute: the grave accent mirrored, 2 left in the book tables, at the mark's own height.
    EXPECT_NEAR(q[1].u0, (grave.left + grave.width) * 16.0f, 0.01);
    EXPECT_NEAR(q[1].u1, grave.left * 16.0f, 0.01);
    EXPECT_FLOAT_EQ(q[1].x0, 10.0f - 2.0f);
    EXPECT_FLOAT_EQ(q[1].x1 - q[1].x0, grave.width);
    EXPECT_FLOAT_EQ(q[1].y0, 20.0f + grave.yOffset);
    // Over an 'i' the mark moves 2 further left and widens by 1.
    const f32 ix = 10.0f + textWidth("e\xed") - textWidth("\xed");
    EXPECT_FLOAT_EQ(q[2].x0, ix);
    EXPECT_FLOAT_EQ(q[3].x0, ix - 2.0f - 2.0f);
    EXPECT_FLOAT_EQ(q[3].x1 - q[3].x0, grave.width + 1.0f);
    // Grave: not mirrored, one left.
    EXPECT_LT(q[5].u0, q[5].u1);
    EXPECT_FLOAT_EQ(q[5].x0, q[4].x0 - 1.0f);
}

TEST_F(Text, TabsNewlinesAndSizeEscapesMoveThePen) {
    f32 x = 100.0f, y = 20.0f;
    textDrawPosF(&x, &y, "A\tB\nC", GREY);
    std::vector<SeenQuad> q = drawn();
    ASSERT_EQ(q.size(), 3u);
    EXPECT_FLOAT_EQ(q[1].x0, 160.0f);                          // the tab counted from the start x
    EXPECT_FLOAT_EQ(q[2].x0, 100.0f);                          // the next line
    EXPECT_FLOAT_EQ(q[2].y0, 20.0f + 19.0f + book('C').yOffset);
    EXPECT_FLOAT_EQ(x, 100.0f + textWidth("C"));               // the pen, on the last line
    EXPECT_FLOAT_EQ(y, 39.0f);

    nullOutputClearCalls();
    textDraw(10.0f, 20.0f, "a\x0bs200" "A\x0bs100" "A", GREY);
    q = drawn();
    ASSERT_EQ(q.size(), 3u);
    const FontGlyph& a = book('A');
    EXPECT_FLOAT_EQ(q[1].x1 - q[1].x0, a.width * 2.0f);
    EXPECT_FLOAT_EQ(q[1].y1, q[2].y1);  // the bigger letter keeps the baseline
    EXPECT_FLOAT_EQ(q[1].y1 - q[1].y0, a.height * 2.0f);

    nullOutputClearCalls();
    textAlign = TEXT_ALIGN_RIGHT;
    x = 300.0f, y = 20.0f;
    textDrawPosF(&x, &y, "AB", GREY);
    q = drawn();
    ASSERT_EQ(q.size(), 2u);
    EXPECT_FLOAT_EQ(q[0].x0, 300.0f - textWidth("AB"));
    EXPECT_FLOAT_EQ(x, 300.0f - textWidth("AB"));  // the line start
    textAlign = TEXT_ALIGN_LEFT;
}

TEST_F(Text, FixedAdvancesInsetTheDigitOneAndPullTheSlashBack) {
    static const f32 NARROW = 0.9f;
    struct Case { u32 flags; const f32* widthScale; f32 scale; };
    const Case cases[] = {{TEXT_FLAG_FIXED, nullptr, 1.0f},
                          {TEXT_FLAG_FIXED | TEXT_FLAG_HALF_SIZE, nullptr, 0.5f},
                          {TEXT_FLAG_FIXED, &NARROW, NARROW}};
    for (const Case& c : cases) {
        nullOutputClearCalls();
        textFlags = c.flags;
        textSetWidthScale(c.widthScale);
        i32 x = 10, y = 20;
        textDrawPosI(&x, &y, "1/x", GREY);
        const std::vector<SeenQuad> q = drawn();
        ASSERT_EQ(q.size(), 3u) << c.flags;
        // Book: fixed advance 11, digit-one inset 2; '/' advances 6 and is drawn one unit left.
        EXPECT_FLOAT_EQ(q[0].x0, 10.0f + 2.0f * c.scale) << c.flags;
        EXPECT_FLOAT_EQ(q[1].x0, 10.0f + (11.0f - 1.0f) * c.scale) << c.flags;
        EXPECT_FLOAT_EQ(q[2].x0, 10.0f + 17.0f * c.scale) << c.flags;
        EXPECT_EQ(x, static_cast<i32>(10.0f + 28.0f * c.scale)) << c.flags;  // the pen, truncated
        EXPECT_EQ(y, 20);
    }
    textFlags = 0;
    textSetWidthScale(nullptr);
}

TEST_F(Text, GlyphsOffScreenAreNeitherCountedNorDrawn) {
    textDraw(700.0f, 20.0f, "AB", GREY);
    textDraw(10.0f, -100.0f, "AB", GREY);
    EXPECT_TRUE(nullDraws().empty());
    textDraw(630.0f, 20.0f, "ABCD", GREY);
    ASSERT_EQ(nullDraws().size(), 1u);
    EXPECT_EQ(drawn().size(), 1u);
    EXPECT_EQ(nullDraws()[0].vertexCount, 6u);
}

TEST_F(Text, ButtonIconsDrawOnceAsTheirOwnQuads) {
    const i32 icon = renderTexture(32, 32);
    guiButtonIcons[0] = icon;
    textDrawOutlined(20.0f, 40.0f, "\x0b" "1A", 0x7F7F7F40u, 0x00000040u);
    const std::vector<SeenQuad> icons = rectQuads();
    ASSERT_EQ(icons.size(), 1u);  // the halo passes leave the icon to the body
    EXPECT_FLOAT_EQ(icons[0].x0, 20.0f);
    EXPECT_FLOAT_EQ(icons[0].x1, 39.0f);
    EXPECT_FLOAT_EQ((icons[0].y0 + icons[0].y1) * 0.5f, 40.0f + 9.5f);
    EXPECT_EQ(icons[0].argb, argbOf(0x7F7F7F40u));
    EXPECT_EQ(drawn().size(), 5u);  // four outline copies and the text, one 'A' each
    EXPECT_FLOAT_EQ(drawn().back().x0, 20.0f + 19.0f);
}

TEST_F(Text, AnimatedIconsShowTheirFrameAndAWideTextureIsOneFrame) {
    const FontIcon saved = fontIcons[2];
    const i32 savedTex = guiSprites[GUI_ROW_DPAD].textureId;
    fontIcons[2].spriteRow = GUI_ROW_DPAD;
    const u32 savedStep = stepTotal;
    struct Case { i32 w, h; u32 step; f32 v0, v1; };
    const Case cases[] = {
        {16, 64, 16, 2 * 16 * 16, 3 * 16 * 16},  // four frames, (16 >> 3) mod 4 = 2
        {16, 64, 40, 1 * 16 * 16, 2 * 16 * 16},
        {64, 32, 16, 0, 32 * 16},                // wider than tall: the one frame
    };
    for (const Case& c : cases) {
        nullOutputClearCalls();
        guiSprites[GUI_ROW_DPAD].textureId = renderTexture(c.w, c.h);
        stepTotal = c.step;
        textDraw(10.0f, 10.0f, "\x0b" "C", GREY);
        const std::vector<SeenQuad> q = rectQuads(0, c.w, c.h);
        ASSERT_EQ(q.size(), 1u) << c.w << "x" << c.h;
        EXPECT_NEAR(q[0].v0 + 8.0f, c.v0 + 8.0f, 0.5) << c.step;
        EXPECT_NEAR(q[0].v1 + 8.0f, c.v1 + 8.0f, 0.5) << c.step;
    }
    stepTotal = savedStep;
    fontIcons[2] = saved;
    guiSprites[GUI_ROW_DPAD].textureId = savedTex;
    // Without a texture the icon is skipped.
    nullOutputClearCalls();
    textDraw(10.0f, 10.0f, "\x0b" "C", GREY);
    EXPECT_TRUE(nullDraws().empty());
}

TEST_F(Text, GlowDrawsHalosAtHalfAlphaAndRestoresTheModes) {
    dlSetBlendMode(0);
    dlSetDepthMode(4);
    textDrawGlow(50.0f, 50.0f, "A", 0x7F7F7F60u, 0x2040FF7Fu);
    const std::vector<SeenQuad> q = drawn();
    ASSERT_EQ(q.size(), 13u);  // eleven offsets, the body, one more below it
    EXPECT_EQ(q[0].argb, argbOf(0x2040FF30u));
    EXPECT_FLOAT_EQ(q[0].x0, 49.0f);
    EXPECT_EQ(q[11].argb, argbOf(0x7F7F7F60u));  // the body in grey with the colour's alpha
    EXPECT_FLOAT_EQ(q[11].x0, 50.0f);
    EXPECT_FLOAT_EQ(q[12].y0, q[11].y0 + 1.0f);
    EXPECT_EQ(nullDraws()[0].renderStates[GFXRS_ZFUNC], static_cast<u32>(GFXCMP_ALWAYS));  // depth mode 0
    EXPECT_EQ(dlGetBlendMode(), 0);
    EXPECT_EQ(dlGetDepthMode(), 4);
    nullOutputClearCalls();
    textDrawGlow(50.0f, 50.0f, "A", 0x7F7F7F00u, 0x2040FF7Fu);  // transparent: nothing
    EXPECT_TRUE(nullDraws().empty());
    textDrawShadowed(50.0f, 50.0f, "A", 0x7F7F7F7Fu, 0x40);
    ASSERT_EQ(drawn().size(), 13u);
    EXPECT_EQ(drawn()[0].argb, argbOf(0x00000020u));
}

// Outlined and glowing text lay out all their passes in one walk and draw them in one draw
// when they can; what reaches the device is what a walk and a draw per pass give, byte for
// byte, once the draws of one texture and states that follow each other are put end to end:
// positions that round differently from pass to pass, alignment, wrapping, marks, size
// escapes, tabs, icons, glyphs half off the screen, and a text too long for one walk's buffer.
TEST_F(Text, OnePassOutlinesDrawWhatAWalkPerPassDraws) {
    struct Draw {
        u32 primitive;
        std::vector<u8> vertices;
        const GfxTexture* texture;
        std::vector<u32> states;
    };
    const auto record = [] {
        std::vector<Draw> out;
        for (const NullDraw& d : nullDraws()) {
            Draw next{d.primitive, d.vertices, d.textures[0],
                      std::vector<u32>(d.renderStates, d.renderStates + GFX_RENDER_STATES)};
            if (!out.empty() && next.primitive == GFXPT_TRIANGLELIST && out.back().primitive == next.primitive &&
                out.back().texture == next.texture && out.back().states == next.states)
                out.back().vertices.insert(out.back().vertices.end(), next.vertices.begin(), next.vertices.end());
            else
                out.push_back(std::move(next));
        }
        return out;
    };
    guiButtonIcons[0] = renderTexture(32, 32);
    const std::string longText(1200, 'W');
    struct Case {
        f32 x, y, width;
        u32 align;
        i32 style;
        const char* s;
    };
    const Case cases[] = {
        {20.0f, 40.0f, 0.0f, TEXT_ALIGN_LEFT, 24, "Ten seconds left"},
        {0.1f, 13.3f, 0.0f, TEXT_ALIGN_LEFT, 21, "AVAVAV Wo.,;"},
        {1000.07f, 3.9f, 0.0f, TEXT_ALIGN_LEFT, 16, "Checkpoint reached"},  // off the right edge
        {-7.3f, 100.0f, 0.0f, TEXT_ALIGN_LEFT, 24, "half off the left"},
        {300.0f, 200.0f, 180.0f, TEXT_ALIGN_CENTRE, 21, "A notice of the benchmark that wraps onto a second line"},
        {600.5f, 50.25f, 0.0f, TEXT_ALIGN_RIGHT, 18, "right\naligned lines"},
        {30.0f, 60.0f, 0.0f, TEXT_ALIGN_LEFT, 27, "\xe9t\xe9 \xc7\xe7 na\xefve"},
        {30.0f, 60.0f, 0.0f, TEXT_ALIGN_LEFT, 24, "a\tb\x0bs150" "cd`e\x0b" "1f"},
        {5.0f, 5.0f, 0.0f, TEXT_ALIGN_LEFT, 0, longText.c_str()},
    };
    for (const Case& c : cases) {
        std::vector<Draw> seen[2];
        for (i32 perPass = 0; perPass < 2; ++perPass) {
            textWalkEveryPassForTests(perPass == 1);
            textSetFont(c.style);
            textAlign = c.align;
            dlSetBlendMode(0);  // the same device states for both runs
            dlSetBlendMode(1);
            nullOutputClearCalls();
            if (c.width > 0.0f) {
                textDrawWrappedOutlined(c.x, c.y, c.width, c.s, 0x7F7F7F60u, 0x00000040u);
                textDrawWrappedGlow(c.x, c.y, c.width, c.s, 0x7F7F7F60u, 0x2040FF7Fu);
            } else {
                textDrawOutlined(c.x, c.y, c.s, 0x7F7F7F60u, 0x00000040u);
                textDrawShadowed(c.x, c.y, c.s, 0x644b3200u, 0x50);
            }
            seen[perPass] = record();
        }
        textWalkEveryPassForTests(false);
        textAlign = TEXT_ALIGN_LEFT;
        EXPECT_GE(seen[0].size(), c.x < 640.0f ? 1u : 0u) << c.s;
        ASSERT_EQ(seen[0].size(), seen[1].size()) << c.s;
        for (size_t i = 0; i < seen[0].size(); ++i) {
            EXPECT_EQ(seen[0][i].primitive, seen[1][i].primitive) << c.s << " draw " << i;
            EXPECT_EQ(seen[0][i].vertices, seen[1][i].vertices) << c.s << " draw " << i;
            EXPECT_EQ(seen[0][i].texture, seen[1][i].texture) << c.s << " draw " << i;
            EXPECT_EQ(seen[0][i].states, seen[1][i].states) << c.s << " draw " << i;
        }
    }
}

// A text drawn again where it was drawn, in the same style, comes from its kept walk: the same
// vertices as a fresh walk, in one draw for all its passes. What changed is never drawn from a
// stale walk: a new colour (the positions kept, the colour words rewritten), new bytes in the
// same buffer, a moved pen, another style, and the level's text reset.
TEST_F(Text, AKeptWalkDrawsWhatAFreshWalkDraws) {
    const auto vertices = [] {
        std::vector<u8> out;
        for (const NullDraw& d : nullDraws()) out.insert(out.end(), d.vertices.begin(), d.vertices.end());
        return out;
    };
    const auto fresh = [&](f32 x, f32 y, const char* s, u32 colour, i32 style) {
        textKeepWalksForTests(false);
        textSetFont(style);
        nullOutputClearCalls();
        textDrawOutlined(x, y, s, colour, 0x00000040u);
        textKeepWalksForTests(true);
        return vertices();
    };
    const auto kept = [&](f32 x, f32 y, const char* s, u32 colour, i32 style) {
        textSetFont(style);
        nullOutputClearCalls();
        textDrawOutlined(x, y, s, colour, 0x00000040u);
        EXPECT_EQ(nullDraws().size(), 1u) << s;  // the four halos and the body in one draw
        return vertices();
    };
    char text[32] = "Ten seconds left";
    const std::vector<u8> first = fresh(20.5f, 40.0f, text, 0x7F7F7F60u, 24);
    ASSERT_FALSE(first.empty());
    EXPECT_EQ(kept(20.5f, 40.0f, text, 0x7F7F7F60u, 24), first);  // walked and kept
    EXPECT_EQ(kept(20.5f, 40.0f, text, 0x7F7F7F60u, 24), first);  // from the kept walk
    struct Case {
        const char* change;
        f32 x, y;
        const char* s;
        u32 colour;
        i32 style;
    };
    const Case cases[] = {
        {"colour", 20.5f, 40.0f, nullptr, 0x10203040u, 24},
        {"bytes", 20.5f, 40.0f, "Ten seconds lift", 0x7F7F7F60u, 24},
        // In the same buffer a text that the kept one begins with, and one that begins with it.
        {"shorter", 20.5f, 40.0f, "Ten seconds", 0x7F7F7F60u, 24},
        {"longer", 20.5f, 40.0f, "Ten seconds left now", 0x7F7F7F60u, 24},
        {"pen", 21.5f, 40.0f, nullptr, 0x7F7F7F60u, 24},
        {"style", 20.5f, 40.0f, nullptr, 0x7F7F7F60u, 21},
    };
    for (const Case& c : cases) {
        std::strcpy(text, "Ten seconds left");
        kept(20.5f, 40.0f, text, 0x7F7F7F60u, 24);
        if (c.s) std::strcpy(text, c.s);
        const std::vector<u8> want = fresh(c.x, c.y, text, c.colour, c.style);
        EXPECT_EQ(kept(c.x, c.y, text, c.colour, c.style), want) << c.change;
        EXPECT_NE(want, first) << c.change;
    }
    // The colour words rewritten, the positions as they were.
    std::strcpy(text, "Ten seconds left");
    const std::vector<u8> recoloured = kept(20.5f, 40.0f, text, 0x10203040u, 24);
    ASSERT_EQ(recoloured.size(), first.size());
    for (size_t at = 0; at < first.size(); at += 28)
        EXPECT_EQ(std::memcmp(&recoloured[at], &first[at], 16), 0) << at;
    // The text reset of a level forgets every walk: the tables it converts may differ.
    textReset();
    EXPECT_EQ(kept(20.5f, 40.0f, text, 0x7F7F7F60u, 24), first);
    // The drawing layer's buffer of kept vertices gone with a lost device, or emptied when full:
    // the walk is drawn as before, then kept again.
    for (i32 lost = 0; lost < 2; ++lost) {
        if (lost) dlKeptRelease();
        else dlKeptForget();
        EXPECT_EQ(kept(20.5f, 40.0f, text, 0x7F7F7F60u, 24), first) << lost;
        EXPECT_EQ(kept(20.5f, 40.0f, text, 0x7F7F7F60u, 24), first) << lost;
    }
}

// Sizes and wraps asked again are kept; each answer is what a fresh measure or wrap gives,
// for the same bytes in the same style only.
TEST_F(Text, KeptSizesAndWrapsAnswerAsFreshOnes) {
    struct Answer {
        f32 w, h, first;
        std::string wrapped;
        bool operator==(const Answer& o) const { return w == o.w && h == o.h && first == o.first && wrapped == o.wrapped; }
    };
    const auto ask = [](const char* s, i32 style) {
        textSetFont(style);
        Answer a{};
        textMeasure(&a.w, &a.h, s, 0);
        a.first = textFirstLineWidth(s);
        a.wrapped = textWrap(s, 120.0f);
        return a;
    };
    const auto fresh = [&](const char* s, i32 style) {
        textKeepWalksForTests(false);
        const Answer a = ask(s, style);
        textKeepWalksForTests(true);
        return a;
    };
    char text[96] = "A notice of the benchmark that wraps onto a second line";
    const Answer first = fresh(text, 24);
    EXPECT_EQ(ask(text, 24), first);
    EXPECT_EQ(ask(text, 24), first);  // kept
    EXPECT_NE(first.wrapped.find('\n'), std::string::npos);
    EXPECT_EQ(ask(text, 21), fresh(text, 21));  // another style: its own answer
    EXPECT_FALSE(ask(text, 21) == first);
    std::strcpy(text, "A notice of the benchmark that wraps onto\nthree lines, as it is longer now");
    const Answer changed = fresh(text, 24);
    EXPECT_EQ(ask(text, 24), changed);
    EXPECT_FALSE(changed == first);
}

TEST_F(Text, FadeClipsToTheBandAndRampsTheAlpha) {
    const FontGlyph& a = book('A');
    const f32 top = 20.0f + a.yOffset, bottom = top + a.height;
    const f32 mid = (top + bottom) * 0.5f;
    // The band starts in the middle of the letter: the upper half is cut off.
    textDrawFade(10.0f, 20.0f, 0.0f, "A", 0x7F7F7F7Fu, mid, mid + 100.0f, 400.0f, 480.0f);
    std::vector<SeenQuad> q = drawn();
    ASSERT_EQ(q.size(), 1u);
    EXPECT_FLOAT_EQ(q[0].y0, mid);
    EXPECT_NEAR(q[0].v0, (a.top + a.height * 0.5f) * 16.0f, 16.0);
    const f32 centre = (mid + bottom) * 0.5f;
    EXPECT_EQ(q[0].argb >> 24, static_cast<u32>(0x7F * (centre - mid) / 100.0f));
    nullOutputClearCalls();
    textDrawFade(10.0f, 20.0f, 0.0f, "A", 0x7F7F7F7Fu, 100.0f, 120.0f, 400.0f, 480.0f);  // outside
    EXPECT_TRUE(nullDraws().empty());
    textDrawFade(10.0f, 20.0f, 0.0f, "A", 0x7F7F7F7Fu, 0.0f, 0.0f, 400.0f, 480.0f);
    ASSERT_EQ(drawn().size(), 1u);
    EXPECT_EQ(drawn()[0].argb >> 24, 0x7Fu);
}

TEST_F(Text, WrappedDrawsBreakLines) {
    textDrawWrapped(10.0f, 20.0f, 100.0f, "The quick brown fox", GREY);
    const std::vector<SeenQuad> q = drawn();
    ASSERT_FALSE(q.empty());
    EXPECT_FLOAT_EQ(q.back().x0, 10.0f + textWidth("brown fo"));
    EXPECT_FLOAT_EQ(q.back().y0, 20.0f + 19.0f + book('x').yOffset);
}

// ---- Level hooks -------------------------------------------------------------------------------

TEST_F(Text, TexturesArePreloadedByLevelMaskAndBoundAtTheReset) {
    struct Case { i32 level, language; bool impact, book, booklight; };
    const Case cases[] = {
        {103, 0, true, true, true},   {101, 0, false, true, true},  {102, 0, true, true, true},
        {104, 0, true, true, false},  {50, 0, true, true, true},    {100, 0, true, true, true},
        {90, 0, false, false, false}, {101, 2, false, true, true},
    };
    const i32 savedLanguage = winLanguage;
    for (const Case& c : cases) {
        g_gameSetupCurrent.level = c.level;
        winLanguage = c.language;
        preloadReset();
        textPreload();
        EXPECT_EQ(preloadFindTexture("textures/misc/impact.raw") != nullptr, c.impact) << c.level;
        EXPECT_EQ(preloadFindTexture("textures/misc/book.raw") != nullptr, c.book) << c.level;
        EXPECT_EQ(preloadFindTexture("textures/misc/booklight.raw") != nullptr, c.booklight) << c.level;
    }
    winLanguage = savedLanguage;

    g_gameSetupCurrent.level = 101;
    preloadReset();
    textPreload();
    preloadFindTexture("textures/misc/book.raw")->result = 1234;
    preloadFindTexture("textures/misc/booklight.raw")->result = -1;
    textSetFont(3);
    textFlags = TEXT_FLAG_FIXED;
    textAlign = TEXT_ALIGN_CENTRE;
    textRestart();
    EXPECT_EQ(fontTextures[2].textureId, 1234);
    EXPECT_EQ(fontTextures[3].textureId, -1);
    EXPECT_EQ(fontTextures[0].textureId, -1);  // not loaded here: no stale id of another level
    EXPECT_EQ(textGetFont(), 24);
    EXPECT_EQ(textFlags, 0u);
    EXPECT_EQ(textAlign, TEXT_ALIGN_LEFT);
}

}  // namespace
