// Effect objects in the sample level: sparks, coloured sparks, puffs, a tracer, a bolt and
// both fireballs made before the sample camera, updated and drawn after the rooms on the
// null device. The recorded draws come in the draw steps' order with their sprites and
// blending, and a model beside the fireball is lit by it.
#include "e2e/sample_bg_fixture.h"
#include "platform/dl_fixture.h"
#include "platform/dl_screen_helper.h"
#include "platform/sdl_device_helper.h"

#include "core/gui.h"
#include "datakit/sprites.h"
#include "fx/fxlight.h"
#include "fx/fxemitter.h"
#include "fx/fxobj.h"
#include "fx/streak.h"
#include "levels/levels.h"
#include "host/null/null_output.h"
#include "platform/win32_em.h"

#include <gtest/gtest.h>
#include <algorithm>
#include <cmath>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <string>
#include <vector>

namespace {

const i32 ROWS[] = {136, 146, 147, 149, 151, 155, 156, 157, 158, 163, 169, 182, 214, 215, 216, 217, 218, 219, 220, 221, 222, 223};

class FxSample : public SampleBackground {
protected:
    void start(const char* name) {
        enterSampleFolder(name);
        if (HasFatalFailure()) return;
        sineTableInit();  // start-up's first step: sprites turn by it
        std::string error;
        ASSERT_TRUE(sampleBackgroundWrite(&savedLevel_, &error)) << error;
        ASSERT_TRUE(datakit::writeSampleSprites(".", &error)) << error;
        guiResetBefore();
        for (i32 row : ROWS) guiLoadSprite(row);
        flarePreload();
        flareLevelReset();
        cam_ = sampleBackgroundLevelStart();
        guiReset();
        flareResetAfter();
        currentCamera = cam_;
        camUpdate();
        viewSetCurrent(&cam_->viewport);
        bgVisibilityUpdate();
        bgUpdateRoomVisibleFlags();
        memDynamicReset();
        savedPlayers_ = g_gameRunningPlayers;
        g_gameRunningPlayers = 1;
        fxObjResetAfter();
    }
    void end() {
        fxObjLevelEnd();
        g_gameRunningPlayers = savedPlayers_;
        finish();
    }
    // A point `ahead` units before the camera, `side` to its right and `up` above.
    Vector3 before(f32 ahead, f32 side = 0, f32 up = 0) const {
        const Vector3& p = cam_->position;
        const Vector3& d = cam_->lookDirection;
        return {p.x + d.x * ahead - d.z * side, p.y + d.y * ahead + up, p.z + d.z * ahead + d.x * side};
    }
    void frame(bool effects = true) {
        frameStep = gameTicks = 1;
        frameStepF = gameTicksF = 1.0f;
        ++stepTotal;
        flareFrameBegin();
        camUpdate();
        viewSetCurrent(&cam_->viewport);
        bgVisibilityUpdate();
        bgUpdateRoomVisibleFlags();  // the cameras' rooms, as the world update marks them
        fxObjUpdateAll();
        if (hostBackend() == HOST_BACKEND_NULL) nullOutputClearCalls();
        dlBeginScene();
        drawRooms();
        firstEffectDraw_ = nullDraws().size();
        if (effects) fxObjDrawAll();
        dlEndScene();
    }
    static const GfxTexture* sprite(i32 row) {
        const i32 id = guiGetSpriteTexture(row);
        return id >= 0 ? g_texturePool->entries[id].texture.get() : nullptr;
    }
    size_t firstEffectDraw_ = 0;
    i32 savedPlayers_ = 0;
};

class FxSampleOnNull : public FxSample {
protected:
    void SetUp() override {
        null_.enter();
        start("orvane_sample_fx_null_");
    }
    void TearDown() override {
        end();
        null_.leave();
    }
    NullTestBackend null_;
};

TEST_F(FxSampleOnNull, TheEffectsDrawInTheirStepsWithTheirSpritesAndLightAModel) {
    for (i32 row : ROWS) ASSERT_NE(sprite(row), nullptr) << "sprite row " << row;
    const Vector3 sparks = before(4, -1), puffs = before(5, 0.5f, -0.5f), ball = before(6, 1.2f), cloud = before(7, -1.5f);
    const Vector3 bolt = before(3, 0.6f, 0.4f), tracer = before(3, -0.6f, 0.3f);
    const Vector3 tracerVelocity = {cam_->lookDirection.x * 0.05f, 0, cam_->lookDirection.z * 0.05f};
    const Vector3 boltVelocity = {-cam_->lookDirection.z * 0.02f, 0.01f, cam_->lookDirection.x * 0.02f};
    ASSERT_NE(fxObjCreateType0(nullptr, &sparks, nullptr), nullptr);
    ASSERT_NE(fxObjCreateType1(nullptr, 1, &sparks, nullptr), nullptr);
    ASSERT_NE(fxObjCreateType2(nullptr, &puffs), nullptr);
    ASSERT_NE(fxObjCreateType12(nullptr, 0, &tracer, &tracerVelocity, 0xFFFF), nullptr);
    ASSERT_NE(fxObjCreateType13(nullptr, 0, 1, &bolt, &boltVelocity, 0xFFFF), nullptr);
    FxObject* fireball = fxObjCreateType26(nullptr, 1, &ball);
    ASSERT_NE(fireball, nullptr);
    ASSERT_NE(fxObjCreateType27(nullptr, 8, &cloud), nullptr);
    for (i32 i = 0; i < 9; ++i) frame();  // 0.15 s: every effect under way

    // What each draw shows: the sprite row whose texture it binds, and its blending.
    struct Seen {
        i32 row;
        bool additive;
        u32 vertices;
    };
    std::vector<Seen> seen;
    const auto& draws = nullDraws();
    for (size_t i = firstEffectDraw_; i < draws.size(); ++i) {
        const NullDraw& d = draws[i];
        i32 row = -1;
        for (i32 r : ROWS)
            if (d.textures[0] && d.textures[0] == sprite(r)) row = r;
        seen.push_back({row, d.renderStates[GFXRS_DESTBLEND] == GFXBLEND_ONE, d.vertexCount});
    }
    auto firstOf = [&](i32 row) {
        for (size_t i = 0; i < seen.size(); ++i)
            if (seen[i].row == row) return static_cast<i32>(i);
        return -1;
    };
    const i32 fire = firstOf(147), smoke = firstOf(136), spark = firstOf(146), glow = firstOf(149),
              flipbook = std::max(firstOf(214), std::max(firstOf(215), firstOf(216))), streak = firstOf(169),
              boltGlow = firstOf(151), boltStrip = firstOf(163);
    for (i32 at : {fire, smoke, spark, glow, flipbook, streak, boltGlow, boltStrip}) ASSERT_GE(at, 0);
    // Step d (alpha): the cloud, then the puffs; step f (additive): sparks, coloured sparks,
    // the fireball, the tracer; step g: the bolt.
    EXPECT_LT(fire, smoke);
    EXPECT_LT(smoke, spark);
    EXPECT_LT(spark, glow);
    EXPECT_LT(glow, flipbook);
    EXPECT_LT(flipbook, streak);
    EXPECT_LT(streak, boltGlow);
    EXPECT_LT(boltGlow, boltStrip);
    EXPECT_FALSE(seen[static_cast<size_t>(fire)].additive);
    EXPECT_FALSE(seen[static_cast<size_t>(smoke)].additive);
    for (i32 at : {spark, glow, flipbook, streak, boltGlow}) EXPECT_TRUE(seen[static_cast<size_t>(at)].additive) << at;
    EXPECT_EQ(seen[static_cast<size_t>(spark)].vertices, 6u * 46u) << "a full burst of sparks";
    EXPECT_EQ(seen[static_cast<size_t>(glow)].vertices, 6u * 30u);
    // The fireball's frame is a turned square about its projected centre: its corners lie
    // the half-size times the square root of 2 from there, whatever the turn.
    {
        i32 first = -1;  // the first sprite's first layer
        for (i32 r = 214; r <= 223; ++r)
            if (firstOf(r) >= 0 && (first < 0 || firstOf(r) < first)) first = firstOf(r);
        const NullDraw& d = draws[firstEffectDraw_ + static_cast<size_t>(first)];
        ASSERT_EQ(d.vertexCount, 6u);
        f32 cx = 0, cy = 0;
        for (u32 k = 0; k < 6; ++k) {
            cx += d.vertexFloat(d.firstVertex + k, 0) / 6.0f;
            cy += d.vertexFloat(d.firstVertex + k, 4) / 6.0f;
        }
        i32 px = 0, py = 0;
        ASSERT_TRUE(project(ball, &px, &py));
        EXPECT_NEAR(cx, static_cast<f32>(px), 2.0f);
        EXPECT_NEAR(cy, static_cast<f32>(py), 2.0f);
        const f32 radius = std::hypot(d.vertexFloat(d.firstVertex, 0) - cx, d.vertexFloat(d.firstVertex, 4) - cy);
        EXPECT_GT(radius, 100.0f) << "a 1500-size fireball 6 units away";
        for (u32 k = 1; k < 6; ++k)
            EXPECT_NEAR(std::hypot(d.vertexFloat(d.firstVertex + k, 0) - cx, d.vertexFloat(d.firstVertex + k, 4) - cy),
                        radius, 0.5f);
    }

    // A model 1.5 units from the fireball, in its room, takes its full light.
    const f32 at[3] = {ball.x + 1.5f * cam_->lookDirection.x, ball.y, ball.z + 1.5f * cam_->lookDirection.z};
    FxLightEntry* lights[FX_NEAREST_LIGHTS_OUT];
    fxObjNearestLights(0, 0, at, cam_->room, lights);
    ASSERT_EQ(lights[0]->index, static_cast<i32>(fireball - fxObjPool()));
    EXPECT_NEAR(lights[0]->colour[0], 127.0f / 256.0f, 1e-4f) << "full brightness at 0.15 s, full range";
    EXPECT_NEAR(lights[0]->distance, 1.5f, 1e-3f);
}

// The level's own effects: the steam vent and the ripple ring stay, a spark burst comes from
// the lamp with its streaks, and goes again once its sparks have died.
TEST_F(FxSampleOnNull, TheLevelsSteamRippleAndSparksDrawAndTheBurstsEnd) {
    fxStreakReset();
    sampleEffectsStart();
    ASSERT_EQ(fxEmitterActiveCount(), 2);
    std::vector<i32> rowsSeen;
    bool flatQuads = false, streaks = false;
    for (i32 i = 0; i < 50; ++i) {  // the first ripple comes at 0.67 s
        sampleEffectsTick(1.0f / 60.0f);
        frame();
        fxStreakTick();
        const size_t from = nullDraws().size();
        fxStreakDrawAll();
        streaks = streaks || nullDraws().size() > from;
        for (size_t k = firstEffectDraw_; k < nullDraws().size(); ++k) {
            const NullDraw& d = nullDraws()[k];
            for (i32 r : {155, 156, 158})
                if (d.textures[0] && d.textures[0] == sprite(r)) {
                    rowsSeen.push_back(r);
                    flatQuads = flatQuads || (r == 158 && d.vertexCount % 6 == 0);
                }
        }
    }
    EXPECT_EQ(fxEmitterActiveCount(), 3) << "the burst's sparks are still flying";
    for (i32 r : {155, 156, 158}) EXPECT_NE(std::find(rowsSeen.begin(), rowsSeen.end(), r), rowsSeen.end()) << r;
    EXPECT_TRUE(flatQuads);
    EXPECT_TRUE(streaks);
    for (i32 i = 0; i < 35; ++i) {  // to 1.42 s: the sparks live at most 1.1 s, the next burst is at 1.5 s
        sampleEffectsTick(1.0f / 60.0f);
        frame(false);
    }
    EXPECT_EQ(fxEmitterActiveCount(), 2) << "the one-shot burst went with its last spark";
}

// ---- sdl backend -------------------------------------------------------------------------

class FxSampleOnSdl : public FxSample {
protected:
    void SetUp() override {
        std::string why;
        if (!sdl_.enter(&why)) GTEST_SKIP() << why;
        start("orvane_sample_fx_sdl_");
    }
    void TearDown() override {
        if (!sdl_.entered()) return;
        end();
        sdl_.leave();
    }
    // The frame drawn over a grey screen, with or without the effects, read back.
    std::vector<u32> shot(bool effects) {
        dlTestBeginScreen(0xFF404040u);
        frame(effects);
        return dlTestReadScreen();
    }
    // How many of the pixels on a 2-pixel grid within 24 of `at` on the screen differ
    // between the two shots; -1 when `at` is off the screen.
    i32 changedAround(const std::vector<u32>& with, const std::vector<u32>& without, const Vector3& at) const {
        i32 x = 0, y = 0, n = 0;
        if (!project(at, &x, &y)) return -1;
        for (i32 dy = -24; dy <= 24; dy += 2)
            for (i32 dx = -24; dx <= 24; dx += 2) {
                const i32 px = x + dx, py = y + dy;
                if (px < 0 || px >= 640 || py < 0 || py >= 480) continue;
                const size_t k = static_cast<size_t>(py) * 640 + static_cast<size_t>(px);
                n += with[k] != without[k];
            }
        return n;
    }
    SdlTestBackend sdl_;
};

// A fireball before the camera brightens the screen about its centre, above and below it. It
// burns low and to the left, clear of the second room's lamp, whose glare fills the middle of
// the view.
TEST_F(FxSampleOnSdl, AFireballShowsOnTheScreen) {
    if (HasFatalFailure()) return;
    for (i32 row : ROWS) ASSERT_NE(sprite(row), nullptr) << "sprite row " << row;
    const Vector3 ball = before(4, -1.0f, -0.6f);
    ASSERT_NE(fxObjCreateType26(nullptr, 1, &ball), nullptr);
    for (i32 i = 0; i < 8; ++i) frame();
    const std::vector<u32> without = shot(false), with = shot(true);
    i32 x = 0, y = 0;
    ASSERT_TRUE(project(ball, &x, &y));
    ASSERT_TRUE(x > 20 && x < 620 && y > 20 && y < 460) << x << ", " << y;
    auto brightness = [](u32 c) { return static_cast<i32>(((c >> 16) & 0xFF) + ((c >> 8) & 0xFF) + (c & 0xFF)); };
    i32 changed = 0;
    for (i32 dy : {-6, 0, 6}) {
        const size_t at = static_cast<size_t>(y + dy) * 640 + static_cast<size_t>(x);
        EXPECT_GT(brightness(with[at]), brightness(without[at]) + 30)
            << std::hex << with[at] << " with, " << without[at] << " without, at " << std::dec << x << ", " << y + dy;
        changed += with[at] != without[at];
    }
    EXPECT_EQ(changed, 3);
}

// The level's steam, ripples and sparks change the picture about the vent and the lamp.
TEST_F(FxSampleOnSdl, TheLevelsEffectsShowOnTheScreen) {
    if (HasFatalFailure()) return;
    fxStreakReset();
    sampleEffectsStart();
    for (i32 i = 0; i < 50; ++i) {
        sampleEffectsTick(1.0f / 60.0f);
        frame();
    }
    const std::vector<u32> without = shot(false), with = shot(true);
    auto changedNear = [&](const Vector3& at) { return changedAround(with, without, at); };
    EXPECT_GT(changedNear({7.5f, 0.8f, 3.0f}), 5) << "the steam above the vent";
    EXPECT_GT(changedNear({7.8f, 0.02f, 4.6f}), 0) << "the ripple on the floor";
}

// A burst's sparks fly from the lamp and change the picture about it while they are young.
TEST_F(FxSampleOnSdl, TheLampsSparksShowOnTheScreen) {
    if (HasFatalFailure()) return;
    fxStreakReset();
    sampleEffectsStart();
    for (i32 i = 0; i < 6; ++i) {  // 0.1 s into the first burst
        sampleEffectsTick(1.0f / 60.0f);
        frame();
    }
    ASSERT_EQ(fxEmitterActiveCount(), 3) << "the burst is flying";
    const std::vector<u32> without = shot(false), with = shot(true);
    const Vector3 lamp = {9.5f, 2.9f, 2.0f}, below = {9.2f, 2.6f, 2.0f};
    EXPECT_GT(changedAround(with, without, lamp) + changedAround(with, without, below), 0) << "the sparks by the lamp";
}

// What a bullet's strike and a blast leave before the camera: a tracer streaking away, a burst
// of plain and coloured sparks and a puff of smoke where it struck, and a fireball. Each changes
// the picture about its place; the picture is saved beside the game binary ("fx_strike.ppm").
TEST_F(FxSampleOnSdl, ATracerSparksSmokeAndAFireballShowOnTheScreen) {
    if (HasFatalFailure()) return;
    const Vector3 tracer = before(3, 0.9f, 0.45f), sparks = before(4, 1.1f, -0.6f), puffs = before(5, -1.6f, 0.5f),
                  ball = before(7, -2.2f, -0.3f);
    const Vector3 tracerVelocity = {cam_->lookDirection.x * 0.05f, 0, cam_->lookDirection.z * 0.05f};
    ASSERT_NE(fxObjCreateType12(nullptr, 0, &tracer, &tracerVelocity, 0xFFFF), nullptr);
    ASSERT_NE(fxObjCreateType0(nullptr, &sparks, nullptr), nullptr);
    ASSERT_NE(fxObjCreateType1(nullptr, 1, &sparks, nullptr), nullptr);
    ASSERT_NE(fxObjCreateType2(nullptr, &puffs), nullptr);
    ASSERT_NE(fxObjCreateType26(nullptr, 1, &ball), nullptr);
    for (i32 i = 0; i < 6; ++i) frame();
    const std::vector<u32> without = shot(false), with = shot(true);
    EXPECT_GT(changedAround(with, without, tracer), 0) << "the tracer";
    EXPECT_GT(changedAround(with, without, sparks), 0) << "the sparks";
    EXPECT_GT(changedAround(with, without, puffs), 0) << "the smoke";
    EXPECT_GT(changedAround(with, without, ball), 20) << "the fireball";
    const std::filesystem::path kept = std::filesystem::path(ORVANE_BINARY).parent_path() / "fx_strike.ppm";
    std::ofstream out(kept, std::ios::binary);
    out << "P6\n640 480\n255\n";
    for (u32 c : with) {
        const char rgb[3] = {static_cast<char>(c >> 16 & 0xFF), static_cast<char>(c >> 8 & 0xFF), static_cast<char>(c & 0xFF)};
        out.write(rgb, 3);
    }
    if (out) std::cout << "the strike's screenshot: " << kept.string() << "\n";
}

}  // namespace
