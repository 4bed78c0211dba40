// The credits (level 104) run in-process: the page clock, the fades, the loop back to the
// first page, the page's height and text top, and the right column's wrap, on the game's
// own table and on small fixture tables.
#include "core/lang_fresh.h"
#include "boss/flow_fixture.h"

#include "core/font.h"
#include "core/lang.h"
#include "core/view.h"
#include "frontend/credits.h"
#include "host/null/null_output.h"
#include "platform/win32_dl.h"
#include "platform/win32_main.h"

#include <cmath>

namespace {

CreditsRow textRow(i32 kind, u32 id) { return CreditsRow{23, 0x7f7f7f7fu, 127, kind, id, 0.0f, 0.0f}; }
CreditsRow gapRow(u32 px) { return CreditsRow{px, 0, 0, CREDITS_BREAK, 0, 0.0f, 0.0f}; }
CreditsRow endRow(f32 hold) { return CreditsRow{0, 0, 0, CREDITS_PAGE_END, 0, 0.0f, hold}; }
constexpr CreditsRow TABLE_END = {0, 0, 0, CREDITS_TABLE_END, 0, 0.0f, 0.0f};

class Credits : public FlowTest {
protected:
    void SetUp() override {
        FlowTest::SetUp();
        writeSampleStrings();
        startLevel(setupFor(LEVEL_CREDITS));
        savedStep_ = frameStepF;
        savedLanguage_ = winLanguage;
        winLanguage = 1;   // as the boot leaves it
        textLoadLanguageFresh();
    }
    void TearDown() override {
        creditsSetTableForTests(nullptr);
        frameStepF = savedStep_;
        winLanguage = savedLanguage_;
        FlowTest::TearDown();
    }
    // One page step of `seconds`.
    static void stepSeconds(f32 seconds) {
        frameStepF = seconds * 60.0f;
        creditsPageStep();
    }
    f32 savedStep_ = 1.0f;
    i32 savedLanguage_ = -1;
};

// The game's table: 30 pages within its rules, the first one the title over a 35-pixel break.
TEST_F(Credits, TheTableHoldsThirtyPagesOfItsRows) {
    const CreditsRow* t = creditsTable();
    EXPECT_EQ(t[CREDITS_ROW_COUNT - 1].kind, CREDITS_TABLE_END);
    EXPECT_EQ(t[0].kind, CREDITS_CENTRED);
    EXPECT_EQ(t[0].text, 128u);
    EXPECT_EQ(t[1].kind, CREDITS_BREAK);
    EXPECT_EQ(t[1].font, 35u);
    i32 pages = 0;
    for (i32 r = 0; r < CREDITS_ROW_COUNT - 1; ++r) {
        const CreditsRow& row = t[r];
        if (row.kind == CREDITS_PAGE_END) {
            ++pages;
            EXPECT_TRUE(row.hold == 2.0f || row.hold == 3.0f || row.hold == 4.0f) << r;
        } else if (row.kind == CREDITS_BREAK) {
            EXPECT_TRUE(row.font == 15 || row.font == 30 || row.font == 35) << r;
        } else {
            EXPECT_EQ(row.font, 23u) << r;
            EXPECT_EQ(row.shadowAlpha, 127u) << r;
            EXPECT_TRUE(row.text == 128 || (row.text >= 6132 && row.text <= 6300)) << r;
            if (row.kind == CREDITS_LEFT) {
                EXPECT_EQ(row.colour, 0x0060687fu) << r;
            }
            if (row.kind == CREDITS_RIGHT) {
                EXPECT_EQ(row.colour, 0x7f7f7f7fu) << r;
            }
        }
    }
    EXPECT_EQ(pages, CREDITS_PAGE_COUNT);
}

// A page holding 3 seconds shows 5: a second fading in, three at full, a second fading out;
// the next page starts with its clock at 0, and after the last page the first comes again.
TEST_F(Credits, APageFadesInHoldsFadesOutAndTheTableLoops) {
    static const CreditsRow rows[] = {textRow(CREDITS_CENTRED, 128), gapRow(30), endRow(3.0f),
                                      textRow(CREDITS_CENTRED, 128), gapRow(30), endRow(2.0f), TABLE_END};
    creditsSetTableForTests(rows);
    creditsReset();
    struct Case { f32 at, fade; };
    f32 clock = 0.0f;
    for (const Case& c : {Case{0.5f, 0.5f}, {1.0f, 1.0f}, {4.0f, 1.0f}, {4.5f, 0.5f}}) {
        stepSeconds(c.at - clock);
        clock = c.at;
        EXPECT_NEAR(creditsPageFade(), c.fade, 0.01f) << c.at;
        EXPECT_EQ(g_credits.first, 0) << c.at;
    }
    stepSeconds(0.49f);
    EXPECT_EQ(g_credits.first, 0);
    stepSeconds(0.02f);   // 5 s: the next page
    EXPECT_EQ(g_credits.first, 3);
    EXPECT_FLOAT_EQ(g_credits.clock, 0.0f);
    EXPECT_FLOAT_EQ(g_credits.hold, 2.0f);
    stepSeconds(4.0f);    // its 4 s: back to the first page
    EXPECT_EQ(g_credits.first, 0);
}

// Six 30-pixel breaks make a page 180 high that starts 90 above the middle of the view; a
// last page without its end row ends at the table's end and the credits loop.
TEST_F(Credits, ThePageHeightPlacesItsTopAndAMissingEndRowEndsTheTable) {
    static const CreditsRow rows[] = {gapRow(30), gapRow(30), gapRow(30), gapRow(30), gapRow(30),
                                      gapRow(30), endRow(2.0f), textRow(CREDITS_LEFT, 6132), TABLE_END};
    creditsSetTableForTests(rows);
    creditsReset();
    stepSeconds(0.1f);
    const i32 h = g_viewCurrent->height;
    EXPECT_FLOAT_EQ(g_credits.textTop, static_cast<f32>(h / 2 - 90));
    stepSeconds(4.0f);
    EXPECT_EQ(g_credits.first, 7);
    EXPECT_EQ(creditsPageEnd(7), 8);   // the table's end
    stepSeconds(4.0f);
    EXPECT_EQ(g_credits.first, 0);
}

// A right-column name that does not fit beside its title is wrapped at the right margin and
// pushes the following rows down one line.
TEST_F(Credits, AWrappedRightColumnPushesTheNextRowsDown) {
    static CreditsRow rows[] = {textRow(CREDITS_LEFT, 6132), textRow(CREDITS_RIGHT, 6133), gapRow(30),
                                textRow(CREDITS_LEFT, 6134), endRow(2.0f), TABLE_END};
    creditsSetTableForTests(rows);
    creditsReset();
    stepSeconds(2.0f);   // full strength
    // The top of the last glyph drawn: the last row's line.
    auto lastRowY = []() {
        nullOutputClearCalls();
        creditsPageDraw();
        f32 y = -1.0f;
        for (const NullDraw& d : nullDraws())
            if (d.vertexCount >= 4) y = d.vertexFloat(d.firstVertex, 4);
        return y;
    };
    const i32 font = textSetFont(23);
    const f32 line = textLineHeight(), sw = static_cast<f32>(dlScreenWidth());
    const bool shortFits = textWidth(textGet(6132)) + textWidth(textGet(6133)) <= sw - 144.0f;
    const bool longWraps = textWidth(textGet(6135)) + textWidth(textGet(6133)) > sw - 144.0f;
    textSetFont(font);
    ASSERT_TRUE(shortFits && longWraps) << "the sample's credit texts";
    const f32 fits = lastRowY();
    rows[0] = textRow(CREDITS_LEFT, 6135);   // a title as wide as most of the line
    const f32 wrapped = lastRowY();
    EXPECT_GT(fits, 0.0f);
    EXPECT_NEAR(wrapped - fits, line, 1.0f);
}

}  // namespace
