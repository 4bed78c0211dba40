// What the effect objects draw on the null device: spark and puff fades, the fireball's
// sprites in time, its glare, the sprite helpers' size limit and the order of the draw steps.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <vector>

#include "camera/camera.h"
#include "core/time.h"
#include "fx/fxobjint.h"
#include "fx/fxstate.h"
#include "fx/screenfx.h"
#include "game/game.h"
#include "fx/fxview.h"
#include "platform/dl_fixture.h"
#include "platform/flare_fixture.h"
#include "platform/win32_flare.h"

namespace {

class FxLook : public FxViewFixture {
protected:
    static void update(i32 ticks) { FxGameState::update(ticks); }
    // The draws of one pass over the effect objects.
    static std::vector<const NullDraw*> draw() { return drawsOf(fxObjDrawAll); }
    static bool screen(const NullDraw* d) { return d->stride == 28; }
    static u32 colour(const NullDraw* d, u32 i = 0) { return d->vertexWord(d->firstVertex + i, screen(d) ? 16 : 12); }

};

const Vector3 AT = {0, 0, 0.5f};

TEST_F(FxLook, SparksFadeToAlpha31At03Seconds) {
    FxObject* o = fxObjCreateType0(nullptr, &AT, nullptr);
    update(18);  // 0.3 s
    const auto d = draw();
    ASSERT_EQ(d.size(), 1u);
    EXPECT_EQ(d[0]->vertexCount, 6u * 46u);
    EXPECT_EQ(colour(d[0]) >> 24, 31u);
    o->flags |= FXF_HIDDEN;
    EXPECT_TRUE(draw().empty());
}

TEST_F(FxLook, OnePuffAtAQuarterOfTheDetail) {
    g_gameRunningPlayers = 4;
    g_gameSetupCurrent.gameMode = 1;
    fxObjRestartAfter();
    FxObject* o = fxObjCreateType2(nullptr, &AT);
    ASSERT_EQ(o->count, 1);
    update(15);  // 0.25 s: fade 0.5
    const auto d = draw();
    ASSERT_EQ(d.size(), 1u);
    EXPECT_EQ(d[0]->vertexCount, 6u);
    EXPECT_EQ(colour(d[0]), 16u << 24 | 0x2F2F2Fu);
}

TEST_F(FxLook, AFireballsLaterSpritesStartAtTheRowsDelays) {
    struct Case {
        i32 row;
        f32 age;
        size_t quads;
    };
    // Row 1 starts its sprites at 0, 0.1 and 0.2 s, row 5 (lifetime 1) at 0, 0.2 and 0.4 s;
    // a started sprite draws one or two flipbook layers.
    const Case cases[] = {{1, 0.09f, 2}, {1, 0.11f, 3}, {1, 0.19f, 4}, {1, 0.21f, 5},
                          {5, 0.19f, 2}, {5, 0.21f, 3}, {5, 0.39f, 4}, {5, 0.41f, 5}};
    for (const Case& c : cases) {
        fxObjRestartAfter();
        FxObject* o = fxObjCreateType26(nullptr, c.row, &AT);
        update(0);
        o->age = c.age;
        const auto d = draw();
        EXPECT_EQ(d.size(), c.quads) << c.row << " at " << c.age;
        for (const NullDraw* q : d) EXPECT_TRUE(screen(q));
    }
}

TEST_F(FxLook, AFireballWithoutFlareAddsNoGlare) {
    for (i32 row : {2, 1}) {
        fxObjRestartAfter();
        ScreenFx* fx = fxScreenGetCurrent();
        std::memset(fx, 0, sizeof *fx);
        FxObject* o = fxObjCreateType26(nullptr, row, &AT);
        update(0);
        o->age = 0.1f;
        flareFrameBegin();
        draw();
        EXPECT_EQ(fx->word[SCREENFX_GREY_COPY_ALPHA], 0) << "no measured flare yet, row " << row;
    }
}

// Once the flare samples of a fireball with a flare come back visible, its first sprite adds
// glare to the view's screen record, fading with the square root of its time; samples behind a
// wall add none.
TEST_F(FxLook, AMeasuredFlareAddsGlareThatFadesWithTheSprite) {
    struct Case {
        const char* name;
        f32 age;
        bool hidden;
        i32 least, most;
    };
    // Row 1's flare is 280; t = age / 0.6 for the first sprite.
    const Case cases[] = {{"young: 280 (1 - 0.5) at most", 0.15f, false, 1, 140},
                          {"at t = 1 it has faded", 0.6f, false, 0, 0},
                          {"behind a wall", 0.15f, true, 0, 0}};
    FlareTestLevel level;
    level.enter();
    for (const Case& c : cases) {
        fxObjRestartAfter();
        ScreenFx* fx = fxScreenGetCurrent();
        std::memset(fx, 0, sizeof *fx);
        const FlareDepthFn wall = [](f32, f32, void*) { return 0.0f; };  // nearer than every sample
        flareSetDepthSource(c.hidden ? wall : nullptr, nullptr);
        FxObject* o = fxObjCreateType26(nullptr, 1, &AT);
        update(0);
        o->age = c.age;
        flareFrameBegin();
        draw();             // the samples are taken
        flareFrameBegin();  // and measured
        fx->word[SCREENFX_GREY_COPY_ALPHA] = 0;
        draw();
        const i32 glare = fx->word[SCREENFX_GREY_COPY_ALPHA];
        EXPECT_GE(glare, c.least) << c.name;
        EXPECT_LE(glare, c.most) << c.name;
    }
    level.leave();
}

// The debug view of room-limited objects (off unless asked for): after the objects, one batch
// of 15 lines an object, a cross at its position and the edges of its bounds.
TEST_F(FxLook, TheBoundsViewDrawsACrossAndABoxForRoomLimitedObjects) {
    g_gameRunningPlayers = 2;  // with more than one player the objects keep to their rooms
    fxObjRestartAfter();
    FxObject* o = fxObjCreateType2(nullptr, &AT);
    ASSERT_TRUE(o && (o->flags & FXF_ROOMS));
    update(1);
    auto lines = [](const std::vector<const NullDraw*>& d) {
        std::vector<const NullDraw*> out;
        for (const NullDraw* q : d)
            if (q->vertexCount == 30) out.push_back(q);
        return out;
    };
    EXPECT_TRUE(lines(draw()).empty()) << "off by default";
    fxObjShowBounds = 1;
    const auto d = lines(draw());
    fxObjShowBounds = 0;
    ASSERT_EQ(d.size(), 1u);
    const NullDraw* q = d[0];
    EXPECT_FLOAT_EQ(q->vertexFloat(q->firstVertex, 0), AT.x - 0.2f) << "the cross about the position";
    EXPECT_FLOAT_EQ(q->vertexFloat(q->firstVertex + 1, 0), AT.x + 0.2f);
    EXPECT_FLOAT_EQ(q->vertexFloat(q->firstVertex + 6, 0), o->bounds[0]) << "then the box's edges";
    EXPECT_FLOAT_EQ(q->vertexFloat(q->firstVertex + 7, 0), o->bounds[3]);
    o->flags &= ~FXF_ROOMS;
    fxObjShowBounds = 1;
    EXPECT_TRUE(lines(draw()).empty()) << "an object free of its rooms has none";
    fxObjShowBounds = 0;
}

TEST_F(FxLook, ASpriteNearTheCameraIsAtMost500PixelsSquare) {
    const Vector3 near = {0, 0, 0};
    cam_->matrices[0].m[15] = 0.001f;  // w: very close
    const size_t from = nullDraws().size();
    fxDrawWorldSprite(-1, &near, 450.0f, 450.0f, 30.0f, 0xFF7F7F7Fu, 0.0f);
    ASSERT_EQ(nullDraws().size(), from + 1);
    const NullDraw& d = nullDraws()[from];
    f32 x0 = 1e9f, x1 = -1e9f, y0 = 1e9f, y1 = -1e9f;
    for (u32 i = 0; i < d.vertexCount; ++i) {
        x0 = std::fmin(x0, d.vertexFloat(d.firstVertex + i, 0));
        x1 = std::fmax(x1, d.vertexFloat(d.firstVertex + i, 0));
        y0 = std::fmin(y0, d.vertexFloat(d.firstVertex + i, 4));
        y1 = std::fmax(y1, d.vertexFloat(d.firstVertex + i, 4));
    }
    // Turned by 30 degrees the 500-pixel square spans at most its diagonal.
    EXPECT_LE(x1 - x0, 500.0f * 1.42f);
    EXPECT_GT(x1 - x0, 500.0f);
    EXPECT_LE(y1 - y0, 500.0f * 1.42f);
}

TEST_F(FxLook, TheStepsDrawInTheirOrder) {
    fxObjCreateType13(nullptr, 0, 1, &AT, nullptr, 0xFFFF);  // g: bolt, kind 1 (63, 95, 159)
    fxObjCreateType26(nullptr, 12, &AT);                     // f: fireball (0x0F, 0x0F, 0x7F)
    fxObjCreateType0(nullptr, &AT, nullptr);                 // f: white sparks
    fxObjCreateType2(nullptr, &AT);                          // d: grey puffs
    fxObjCreateType27(nullptr, 8, &AT);                      // d: fire (0x7F, 0x5F, 0x4F) and smoke
    update(6);                                               // 0.1 s
    const i32 depth = dlSetDepthMode(4);
    const auto d = draw();
    EXPECT_EQ(dlGetBlendMode(), 1);
    EXPECT_EQ(dlSetDepthMode(-1), 4) << "the depth mode is given back";
    dlSetDepthMode(depth);
    // The sparks are told from the cloud's grey smoke by their 46 streak quads.
    std::vector<u32> rgb;
    for (const NullDraw* q : d) rgb.push_back(q->vertexCount == 6u * 46u ? 0xABCDEFu : colour(q) & 0xFFFFFFu);
    auto first = [&](u32 c) {
        for (size_t i = 0; i < rgb.size(); ++i)
            if (rgb[i] == c) return static_cast<i32>(i);
        return -1;
    };
    const i32 fire = first(0x7F5F4F), puffs = first(0x2F2F2F), sparks = first(0xABCDEF), ball = first(0x0F0F7F),
              bolt = first(0x3F5F9F);
    ASSERT_GE(fire, 0);
    EXPECT_LT(fire, puffs) << "27 before 2 in step d";
    EXPECT_LT(puffs, sparks) << "step d before step f";
    EXPECT_LT(sparks, ball) << "0 before 26";
    EXPECT_LT(ball, bolt) << "step f before step g";
}

}  // namespace
