// The HUD's edge panels: the prompt fades and their gates, the meter's rules, the camera
// indicator and the portraits' rules.
#include "hud/hud_fixture.h"

#include "hud/hudinventory.h"
#include "hud/hudprompts.h"
#include "sound/soundrecord.h"

#include <gtest/gtest.h>

#include <cmath>

namespace {

// Checks the HUD's prompts, meter, camera indicator and portraits against values worked out by
// hand. The prompt tests run on a fixture that installs fakePrompts as the prompt source, so
// whatever a test writes to g_promptIds is what the next query reads. Each tick() then moves the
// clock and the prompts on together, and the tests count ticks and queries. The rule tests pass
// plain numbers to single functions and need no fixture.
u32 g_promptIds[HUD_PROMPTS];
void fakePrompts(u32 out[HUD_PROMPTS]) {
    for (i32 i = 0; i < HUD_PROMPTS; ++i) out[i] = g_promptIds[i];
}

class PanelTest : public HudTest {
protected:
    void SetUp() override {
        HudTest::SetUp();
        hudSetPromptSourceForTests(fakePrompts);
        // The array outlives a test, so ids left by an earlier one are cleared before the prompts
        // are reset.
        std::memset(g_promptIds, 0, sizeof g_promptIds);
        hudPromptsReset();
        currentPlayer = p0;
        // The fade lengths counted below, 20 ticks each, hold for this frame step.
        frameStepF = 1.0f;
    }
    void TearDown() override {
        hudSetPromptSourceForTests(nullptr);
        HudTest::TearDown();
    }
    // One tick of the level clock and one prompt update.
    static void tick() {
        // The clock moves first, so each update runs at a new tick.
        ++gameLevelTicks;
        clock(1);
        hudPromptsUpdate();
    }
    static const HudPrompt& slot(i32 i) { return hudPromptState()->prompts[i]; }
};

TEST_F(PanelTest, AChangedPromptFadesOutThenTheNewTextShowsFromTheThirdQuery) {
    gameLevelTicks = 1000;
    g_promptIds[0] = 11;
    for (i32 i = 0; i < 40; ++i) tick();
    ASSERT_EQ(slot(0).state, PROMPT_SHOWN);
    ASSERT_EQ(slot(0).text, 11u);
    // The change is seen at the next query.
    g_promptIds[0] = 12;
    // The prompt source is not read on every tick, so the change takes a while to be noticed. The
    // guard makes a change that is never seen fail at the assert instead of looping for ever.
    for (i32 guard = 0; slot(0).state != PROMPT_FADING_OUT && guard < 30; ++guard) tick();
    ASSERT_EQ(slot(0).state, PROMPT_FADING_OUT);
    const f32 changedAt = hudPromptState()->lastQuery;
    // The tick that ended the loop above already belongs to the fade, so 19 more make the 20.
    i32 ticks = 1;
    while (slot(0).state == PROMPT_FADING_OUT) {
        tick();
        ++ticks;
    }
    EXPECT_EQ(ticks, 20) << "fades out over 20 ticks at frame step 1";
    EXPECT_EQ(slot(0).text, 0u);
    // The query that noticed the change counts as the first; two later ones bring the new text in.
    i32 queries = 1;
    f32 last = changedAt;
    while (slot(0).state != PROMPT_FADING_IN) {
        tick();
        // A query leaves its trace only as a new lastQuery, so a changed value is what is counted.
        if (hudPromptState()->lastQuery != last) {
            last = hudPromptState()->lastQuery;
            ++queries;
        }
        ASSERT_LT(queries, 5);
    }
    EXPECT_EQ(queries, 3);
    EXPECT_EQ(slot(0).text, 12u);
    ticks = 1;  // the query's own tick fades in the first step
    while (slot(0).state == PROMPT_FADING_IN) {
        tick();
        ++ticks;
    }
    EXPECT_EQ(ticks, 20);
    EXPECT_EQ(slot(0).state, PROMPT_SHOWN);
}

TEST_F(PanelTest, PromptGates) {
    struct Case {
        const char* what;
        i32 kind;
        u32 moveMode;
        bool black, paused, inventory, hidden;
    };
    const Case cases[] = {
        {"ordinary play", HUD_KIND_ORDINARY, 0, false, false, false, false},
        {"the screen black", HUD_KIND_ORDINARY, 0, true, false, false, true},
        {"the clock paused", HUD_KIND_ORDINARY, 0, false, true, false, true},
        {"the overlay open", HUD_KIND_ORDINARY, 0, false, false, true, true},
        {"the remote camera", HUD_KIND_REMOTE_CAMERA, 0, false, false, false, true},
        {"the black bars", HUD_KIND_BLACK_BARS, 0, false, false, false, true},
        {"movement mode 128", HUD_KIND_ORDINARY, 128, false, false, false, true},
        {"movement mode 256", HUD_KIND_ORDINARY, 256, false, false, false, true},
    };
    const u32 mode = p0->moveMode;
    // Every gate is set anew in each round, so a row differs from ordinary play in one condition
    // at most and its result can be put down to that condition.
    for (const Case& c : cases) {
        g_hudPlayers[0].reticleKind = c.kind;
        // A 0 in the table stands for the player's own mode, read before the loop, so 128 or 256
        // does not carry over into another row.
        p0->moveMode = c.moveMode ? c.moveMode : mode;
        hudSetFade(c.black ? 0.0f : 1.0f);
        clock(c.paused ? 0 : 1);
        if (c.inventory) inventoryOverlay()->open = 1;
        currentPlayer = p0;
        EXPECT_EQ(hudPromptsHidden(), c.hidden) << c.what;
        // The overlay is opened only for its own row. The check above is an EXPECT, so this line
        // and the restoring after the loop run even when a row fails.
        inventoryOverlay()->open = 0;
    }
    p0->moveMode = mode;
    hudSetFade(1.0f);
}

TEST(PanelRules, MeterEnergy) {
    struct Case {
        const char* what;
        f32 energy, maximum;
        i32 level;
        u32 flags;
        i32 v16, v19;
        f32 want;
    };
    // The first row carries 0x400 and 3, which give 0.7 on level 67, so its 0.5 = 30 / 60 shows
    // that the level decides. The 0x40000 row sets 0x400 as well and still gives 0.5, which proves
    // the order of the tests. The 0x400 results agree with 1 - v16 / 10: 3 gives 0.7, and 12 gives
    // -0.2, raised to 0.
    const Case cases[] = {
        {"another level: the plain fraction", 30, 60, 10, 0x400, 3, 2, 0.5f},
        {"a maximum of 0", 30, 0, 10, 0, 0, 0, 0.0f},
        {"negative energy", -5, 60, 10, 0, 0, 0, 0.0f},
        {"67, 0x40000 first", 30, 60, 67, 0x40000 | 0x400, 3, 2, 0.5f},
        {"67, 0x400", 30, 60, 67, 0x400, 3, 0, 0.7f},
        {"67, 0x80000", 30, 60, 67, 0x80000, 3, 0, 0.8f},
        {"67, variable 19 is 2", 30, 60, 67, 0, 5, 2, 0.8f},
        {"67, none of them", 30, 60, 67, 0, 5, 1, 0.5f},
        {"67, negative result", 30, 60, 67, 0x400, 12, 0, 0.0f},
    };
    for (const Case& c : cases)
        EXPECT_NEAR(hudMeterEnergy(c.energy, c.maximum, c.level, c.flags, c.v16, c.v19), c.want, 1e-5f) << c.what;
}

TEST(PanelRules, MeterColoursAndIcons) {
    u32 bar = 0, inner = 0;
    hudMeterColours(0.0f, &bar, &inner);
    EXPECT_EQ(bar, 0x1040u);
    EXPECT_EQ(inner, 0x2040u);
    hudMeterColours(2.0f, &bar, &inner);
    // Both parts grow from their values at 0 by a factor of 1 + c and lose the fraction: 16 * 2.2
    // = 35.2 and 64 * 2.2 = 140.8. The inner pair, 32 and 64, just doubles.
    EXPECT_EQ(bar, (35u << 8) | 140u);  // c = 1.2
    EXPECT_EQ(inner, (64u << 8) | 128u); // clamped to 1
    struct Icon { i32 power, sprite, offset; };
    for (const Icon& c : {Icon{0, 533, 0}, {2, 519, 0}, {3, 522, 0}, {4, 526, -4}, {7, 527, -4}, {1, -1, 0}, {-1, -1, 0}}) {
        // No icon has the offset 99, so a match proves that the offset was written, even where the
        // sprite is -1.
        i32 o = 99;
        EXPECT_EQ(hudMeterIcon(c.power, &o), c.sprite) << c.power;
        EXPECT_EQ(o, c.offset) << c.power;
    }
}

TEST(PanelRules, CameraDirectionForEveryModePair) {
    // from -> to: set when 2 -> 0, or upward other than 0 -> 2.
    const bool want[3][3] = {{false, true, false}, {false, false, true}, {true, false, false}};
    // Only the six pairs of different modes are checked; the table's diagonal is filler.
    for (i32 a = 0; a < 3; ++a)
        for (i32 b = 0; b < 3; ++b)
            if (a != b) {
                EXPECT_EQ(hudCameraDirection(a, b), want[a][b]) << a << " -> " << b;
            }
}

TEST_F(PanelTest, CameraIndicatorPlaysOnceAndRunsOutAfter240Steps) {
    hudCameraIndicatorResetForTests();
    soundRecordClear();
    hudCameraIndicatorSetMode(1);
    // Asking for the mode already set must not play the sound a second time.
    hudCameraIndicatorSetMode(1);
    i32 clicks = 0;
    for (i32 i = 0; i < soundRecordCount(); ++i) clicks += soundRecordAt(i) == 5028;
    EXPECT_EQ(clicks, 1);
    EXPECT_FLOAT_EQ(hudCameraIndicatorState()->timer, 1.0f);
    viewSetCurrent(&p0->view->viewport);
    // Drawing is what runs the timer down: 240 draws at frame step 1 take it from 1 to 0, within
    // rounding.
    for (i32 i = 0; i < 240; ++i) hudDrawCameraIndicator();
    EXPECT_NEAR(hudCameraIndicatorState()->timer, 0.0f, 1e-4f);
}

TEST(PanelRules, PortraitTrackingSlotsAndFaults) {
    struct Case { u32 f1, f2; f32 health, maximum; bool tracked; };
    const Case cases[] = {
        {0, 0, 1, 2, false},
        {CHR_FLAGS1_PORTRAIT_ALWAYS, 0, 2, 2, true},
        {CHR_FLAGS1_PORTRAIT_DAMAGE, 0, 2, 2, false},
        {CHR_FLAGS1_PORTRAIT_DAMAGE, 0, 1, 2, true},
        {0, CHR_FLAGS2_PORTRAIT, 2, 2, true},
    };
    // The damage flag needs health below the maximum: 2 of 2 is not tracked, 1 of 2 is. Without a
    // flag, even 1 of 2 is not.
    for (const Case& c : cases) EXPECT_EQ(hudPortraitTracked(c.f1, c.f2, c.health, c.maximum), c.tracked);
    // Both results fit 639 - 20 - 40 * slot: 619 - 40 = 579 and 619 - 120 = 499.
    EXPECT_EQ(hudPortraitX(639, 20, 1), 579);
    EXPECT_EQ(hudPortraitX(639, 20, 3), 499);
    EXPECT_EQ(hudPortraitFraction(5, 0), 0.0f) << "a maximum of 0 is no NaN";
    EXPECT_EQ(hudPortraitFraction(3, 2), 1.0f);
    EXPECT_EQ(hudPortraitFraction(-1, 2), 0.0f);
    f32 ex = 0, ey = 0;
    EXPECT_FALSE(hudPortraitArrow(0, 0, &ex, &ey)) << "a zero vector draws no arrow";
    ASSERT_TRUE(hudPortraitArrow(3, 4, &ex, &ey));
    // The vector (3, 4) of length 5 comes back with length 20 in the same direction: 3 / 5 * 20 =
    // 12 and 4 / 5 * 20 = 16.
    EXPECT_NEAR(ex, 12.0f, 1e-4f);
    EXPECT_NEAR(ey, 16.0f, 1e-4f);
}

TEST_F(PanelTest, KindsThatHideTheHudAndWatcherOptions) {
    HudPlayerState s = {};
    for (i32 kind : {0, 23}) {
        s.reticleKind = kind;
        EXPECT_TRUE(hudKindHidesHud(&s)) << kind;
    }
    s.reticleKind = 1;
    EXPECT_FALSE(hudKindHidesHud(&s));
    EXPECT_EQ(hudWatcherOptions(p0->chrProp), 3u);
}

}  // namespace
