// Health bar records and the bar drawn over a character: the pool, the steps that follow
// health, the display timer that a step change or a shown bar restarts, and the quad's fill
// and colours as the null device recorded them.
#include "hud/hud_fixture.h"
#include "hud/markerprop.h"
#include "platform/win32_dl.h"

#include "props/prop.h"

#include <cmath>

namespace {

class BarTest : public HudTest {
protected:
    void SetUp() override {
        HudTest::SetUp();
        if (HasFatalFailure()) return;
        prop_ = PropRecord{};
        prop_.health = prop_.maxHealth = 10.0f;
        savedChr_ = p0->chrProp;
        p0->chrProp = &prop_;
    }
    void TearDown() override {
        if (p0) p0->chrProp = savedChr_;
        HudTest::TearDown();
    }
    // A bar record on the player's character, as the player set-up gives it.
    HudBar* attach() {
        HudBar* bar = hudBarAlloc();
        prop_.hudMarker = bar;
        hudResetHealthDisplay(p0);
        return bar;
    }
    static void tick(HudBar* bar, PropRecord* p, i32 ticks) {
        frameStepF = static_cast<f32>(ticks);
        hudBarTick(bar, p);
    }

    static PropRecord prop_;  // records the game points at live below 4 GiB
    Ptr32<PropRecord> savedChr_;
};
PropRecord BarTest::prop_;

struct BarVertex {
    f32 x, y, z;
    u32 argb;
};
std::vector<std::vector<BarVertex>> barQuads() {
    std::vector<std::vector<BarVertex>> out;
    for (const NullDraw& d : nullDraws()) {
        if (d.primitive != GFXPT_TRIANGLESTRIP || d.vertexCount != 4 || d.stride != 16) continue;
        std::vector<BarVertex> q;
        for (u32 i = 0; i < 4; ++i) {
            const u32 v = d.firstVertex + i;
            q.push_back({d.vertexFloat(v, 0), d.vertexFloat(v, 4), d.vertexFloat(v, 8), d.vertexWord(v, 12)});
        }
        out.push_back(q);
    }
    return out;
}

TEST_F(BarTest, ThePoolHandsOutSeventeenRecordsUntilTheReset) {
    std::vector<HudBar*> got;
    for (i32 i = 0; i < HUD_BAR_POOL + 1; ++i) got.push_back(hudBarAlloc());
    for (i32 i = 0; i < HUD_BAR_POOL; ++i) EXPECT_EQ(got[size_t(i)], &g_hudBars[i]);
    EXPECT_EQ(got.back(), nullptr);  // the 18th character has no bar
    hudReset();
    EXPECT_EQ(hudBarAlloc(), &g_hudBars[0]);
}

TEST_F(BarTest, StepsFollowHealthAndTheTimerShowsTheBar) {
    HudBar* bar = attach();
    ASSERT_NE(bar, nullptr);
    EXPECT_EQ(bar->displayTimer, 0.0f);
    for (i32 i = 0; i < HUD_BAR_STEPS; ++i) EXPECT_EQ(bar->healthSteps[i], 1) << i;
    for (i32 i = 0; i < HUD_BAR_STEPS; ++i) EXPECT_EQ(bar->psiSteps[i], 0) << i;  // not a character

    // Damage inside one step (9.6 to 9.5 stays between 0.94 and 0.97 of the maximum): the
    // steps still match and the bar shows at once; the tick only runs the timer down.
    prop_.health = 9.6f;
    hudResetHealthDisplay(p0);
    EXPECT_EQ(bar->healthSteps[1], 0);
    EXPECT_EQ(bar->healthSteps[2], 1);
    prop_.health = 9.5f;
    hudShowHealthBar(0, 0.1f);
    EXPECT_EQ(bar->displayTimer, 2.0f);
    tick(bar, &prop_, 30);
    EXPECT_NEAR(bar->displayTimer, 1.5f, 1e-6);

    // Damage across steps: showing leaves the timer alone, the next tick stores and shows.
    for (i32 i = 0; i < 200; ++i) tick(bar, &prop_, 1);
    EXPECT_LE(bar->displayTimer, 0.0f);
    EXPECT_GT(bar->displayTimer, -1.0f / 60.0f);  // it stops just below 0
    prop_.health = 5.0f;
    hudShowHealthBar(0, 4.8f);
    EXPECT_LE(bar->displayTimer, 0.0f);
    tick(bar, &prop_, 1);
    EXPECT_EQ(bar->displayTimer, 2.0f);
    EXPECT_EQ(bar->healthSteps[11], 0);  // 0.57
    EXPECT_EQ(bar->healthSteps[12], 0);  // 0.53
    EXPECT_EQ(bar->healthSteps[13], 1);  // 0.48

    // A respawn starts the record over; without a record nothing happens.
    prop_.health = 10.0f;
    hudResetHealthDisplay(p0);
    EXPECT_EQ(bar->displayTimer, 0.0f);
    EXPECT_EQ(bar->healthSteps[0], 1);
    prop_.hudMarker = nullptr;
    hudShowHealthBar(0, 1.0f);
    hudShowHealthBar(7, 1.0f);  // no such player
}

// Camera 10 units behind the character on -z: the bar faces it unturned, 0.6 over the head,
// moved by the offset (-0.05, 0, 0.17).
TEST_F(BarTest, TheFillFollowsHealthAndStaysInsideTheBackground) {
    struct Case {
        f32 health, maximum;
        f32 camera[3];
        f32 fillLeft;  // x of the fill's free end before the offset
        u32 endGreen;  // console green at the free end
    };
    const Case cases[] = {
        {10.0f, 10.0f, {0.0f, 1.0f, -10.0f}, -0.5f, 127},  // full: the whole width, yellow end
        {5.0f, 10.0f, {0.0f, 1.0f, -10.0f}, 0.0f, 73},
        {25.0f, 10.0f, {0.0f, 1.0f, -10.0f}, -0.5f, 127},  // over-healed: no wider than full
        {-3.0f, 10.0f, {0.0f, 1.0f, -10.0f}, 0.5f, 20},    // below 0: empty
        {5.0f, 0.0f, {0.0f, 1.0f, -10.0f}, 0.5f, 20},      // no maximum: empty, no NaN
        {10.0f, 10.0f, {0.0f, 9.0f, 0.0f}, -0.5f, 127},    // camera straight above: yaw 0
    };
    for (const Case& c : cases) {
        prop_.position[0] = prop_.position[1] = prop_.position[2] = 0.0f;
        prop_.health = c.health;
        prop_.maxHealth = c.maximum;
        nullOutputClearCalls();
        hudDrawBar(&prop_, c.camera, 1.5f, 1.0f);
        const auto quads = barQuads();
        ASSERT_EQ(quads.size(), 2u) << c.health << "/" << c.maximum;
        const std::vector<BarVertex>& back = quads[0];
        const std::vector<BarVertex>& fill = quads[1];
        EXPECT_FLOAT_EQ(back[0].x, -0.51f - 0.05f);
        EXPECT_FLOAT_EQ(back[1].x, 0.51f - 0.05f);
        EXPECT_FLOAT_EQ(back[0].z, 0.17f);
        EXPECT_FLOAT_EQ(back[0].y, 1.5f + 0.6f + 0.01f);
        EXPECT_EQ(back[0].argb, dlRgbaToArgb(60u));  // black at alpha 60 (fade 1)
        EXPECT_NEAR(fill[0].x, c.fillLeft - 0.05f, 1e-5) << c.health << "/" << c.maximum;
        EXPECT_NEAR(fill[1].x, 0.5f - 0.05f, 1e-5);
        EXPECT_FLOAT_EQ(fill[2].y, 1.5f + 0.6f - 0.2f);
        EXPECT_EQ(fill[0].argb, dlRgbaToArgb(0x7F001400u | (c.endGreen << 16) | 60u)) << c.health;
        EXPECT_EQ(fill[1].argb, dlRgbaToArgb(0x7F14143Cu));
        for (const auto& q : quads)
            for (const BarVertex& v : q) EXPECT_FALSE(std::isnan(v.x) || std::isnan(v.z)) << c.health;
        EXPECT_EQ(nullDraws()[0].renderStates[GFXRS_ZWRITEENABLE], 0u);  // tested against walls, not written
    }
    // The camera to the character's left and ahead: the bar turns to face it.
    prop_.health = prop_.maxHealth = 10.0f;
    const f32 side[3] = {-10.0f, 1.0f, 0.0f};
    nullOutputClearCalls();
    hudDrawBar(&prop_, side, 0.0f, 0.5f);
    const auto quads = barQuads();
    ASSERT_EQ(quads.size(), 2u);
    EXPECT_NEAR(quads[0][0].x, quads[0][1].x, 1e-5);  // across the view: along z
    EXPECT_EQ(quads[0][0].argb, dlRgbaToArgb(30u));   // half faded
}

}  // namespace
