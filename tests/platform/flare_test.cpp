// Flares: the ring's limits, visibility from an earlier frame's depth, and the sprites.
#include <gtest/gtest.h>

#include "camera/camera.h"
#include "core/maths.h"
#include "core/time.h"
#include "platform/dl_fixture.h"
#include "platform/flare_fixture.h"

#include <cstring>

namespace {

class Flares : public DlDevice {
protected:
    void SetUp() override {
        DlDevice::SetUp();
        level_.enter();
    }
    void TearDown() override {
        level_.leave();
        DlDevice::TearDown();
    }
    // One source of nine samples: the centre (weight 100) at (10, 10), four corners (40)
    // and four midpoints (60) at x = 20 + k, all at depth 0.5.
    static void nineSampleSource(u32 id) {
        ASSERT_EQ(flareBegin(0, id, 7), 1);
        flareAddSample(10, 10, 0.5f, 100);
        for (int k = 0; k < 4; ++k) flareAddSample(20.0f + k, 10, 0.5f, 40);
        for (int k = 0; k < 4; ++k) flareAddSample(30.0f + k, 10, 0.5f, 60);
        flareEnd();
    }
    FlareTestLevel level_;
};

TEST_F(Flares, TheRingHoldsSixtyEightSourcesOfNineSamples) {
    createDevice();
    dlSetViewport(0, 0, 640, 480, 0.25f, 0.75f);
    flareFrameBegin();
    const FlareRingSlot* slot = flareRingSlot(flareCurrentSlot());
    flareBegin(1, 1, 1);
    flareEnd();  // no sample: not counted
    EXPECT_EQ(slot->count, 0u);
    flareBegin(1, 1, 1);
    for (int i = 0; i < 12; ++i) flareAddSample(1, 1, 0.5f, 100);
    flareAddSample(1, 1, 1.0f, 100);  // outside 0 < depth < 1
    flareEnd();
    ASSERT_EQ(slot->count, 1u);
    EXPECT_EQ(slot->sources[0].sampleCount, 9u);
    EXPECT_EQ(slot->sources[0].weightSum, 90u);
    for (u32 i = 1; i < 68; ++i) {
        ASSERT_EQ(flareBegin(2, i, 0), 1);
        flareAddSample(1, 1, 0.25f, 40);
        flareEnd();
    }
    EXPECT_EQ(slot->count, 68u);
    EXPECT_EQ(flareBegin(3, 3, 3), 0);
    // Samples go into the viewport's depth range.
    EXPECT_NEAR(slot->samples[FLARE_SAMPLES].depth,
                0.25f * 0.99999f * g_state.depthScale + g_state.depthOffset - 0.00001f, 1e-6f);
}

f32 depthAt(f32 x, f32, void* user) {
    // The frame's depth: the centre sample's column is open, everything right of x = 25 lies
    // behind a wall at 0.2 or in front of nothing, as the test sets.
    const f32* wall = static_cast<const f32*>(user);
    return x < 25.0f ? 1.0f : *wall;
}

TEST_F(Flares, VisibilityIsTheWeightOfTheSamplesTheEarlierFrameShowed) {
    struct Case {
        const char* what;
        bool depthKnown;
        f32 wall;
        u32 visibility;
    };
    createDevice();
    dlSetViewport(0, 0, 640, 480, 0.0f, 1.0f);
    const Case cases[] = {
        {"corners at x 20..23 and the centre seen, midpoints behind a wall", true, 0.2f, 100 + 4 * 40},
        {"nothing in front", true, 1.0f, 500},
        {"no depth known: everything counts", false, 0.0f, 500},
    };
    for (const Case& c : cases) {
        f32 wall = c.wall;
        flareSetDepthSource(c.depthKnown ? depthAt : nullptr, &wall);
        flareFrameBegin();
        nineSampleSource(5);
        EXPECT_EQ(flareQuery(0, 5, 7), 0u) << c.what << ": the frame being drawn answers nothing";
        flareFrameBegin();
        EXPECT_EQ(flareQuery(0, 5, 7), c.visibility) << c.what;
        EXPECT_EQ(flareQuery(1, 5, 7), 0u) << c.what << ": other ids";
    }
    // Fully hidden: the whole source behind the wall.
    f32 wall = 0.2f;
    flareSetDepthSource([](f32, f32, void* u) { return *static_cast<f32*>(u); }, &wall);
    flareFrameBegin();
    nineSampleSource(6);
    flareFrameBegin();
    EXPECT_EQ(flareQuery(0, 6, 7), 0u);
}

TEST_F(Flares, SpritesDrawPerViewWithTheirSecondRectangle) {
    createDevice();
    const i32 tex = renderTexture(16, 16);
    flareSetSpriteTexture(0, tex);
    flareSetSpriteTexture(5, tex);
    flareFrameBegin();
    flareAddSprite(0, -1, 5, 100, 100, 20.0f, 20.0f, 0x7F7F7F40u);  // slot 5: 0.3 of the height
    flareAddSprite(0, -1, 0, 200, 100, 10.0f, 10.0f, 0xFF000080u);  // another colour: two rectangles
    flareAddSprite(1, -1, 0, 300, 100, 10.0f, 10.0f, 0x7F7F7F80u);  // view 1: not drawn in view 0
    flareAddSprite(0, -1, 12, 300, 300, 4.0f, 4.0f, 0x7F7F7F80u);   // a slot past the table: slot 0
    ASSERT_EQ(flareSpriteCount(), 4);
    EXPECT_EQ(flareSpriteAt(0)->halfHeight, 6);
    EXPECT_EQ(flareSpriteAt(3)->slot, 0u);
    EXPECT_EQ(flareSpriteAt(3)->texture, static_cast<u32>(tex));
    const size_t from = nullDraws().size();
    dlSetDepthMode(3);
    flareDraw();
    EXPECT_EQ(dlGetDepthMode(), 3);
    // Four rectangles: slot 5's, the coloured sprite's two and the stray slot's.
    u32 rects = 0;
    for (size_t i = from; i < nullDraws().size(); ++i) rects += nullDraws()[i].primitiveCount / 2;
    EXPECT_EQ(rects, 4u);
    for (int i = 0; i < 70; ++i) flareAddSprite(0, tex, 0, 0, 0, 1, 1, 0);
    EXPECT_EQ(flareSpriteCount(), FLARE_SPRITES);
}

TEST_F(Flares, GlowsAreSpritesWhereTheCameraSeesThem) {
    // The eye at the origin looks down -z: clip (x, y, -z / 2, -z) on a 640 x 480 view.
    static Matrix4 projection;
    static CameraRecord cam;
    std::memset(&projection, 0, sizeof projection);
    projection.m[0] = projection.m[5] = 1.0f;
    projection.m[10] = -0.5f;
    projection.m[11] = -1.0f;
    cam = CameraRecord{};
    cam.viewProjection = &projection;
    cam.tanHalfFov = 0.5f;
    cam.viewport.centreX = 320;
    cam.viewport.halfWidth = 320;
    cam.viewport.centreY = 240;
    cam.viewport.halfHeight = 240;
    CameraRecord* saved = currentCamera;
    currentCamera = &cam;
    flareSetSpriteTexture(3, 41);
    struct Case {
        const char* what;
        Vector3 at;
        i32 intensity;
        bool drawn;
        i32 x, y, half;
        u32 alpha;
    };
    // At depth 10: half size 0.5 x 240 / (10 x 0.5) = 24 pixels.
    const Case cases[] = {
        {"ahead, right and up", {1, 2, -10}, 99, true, 352, 192, 24, 99},
        {"twice as far: half the size", {0, 0, -20}, 99, true, 320, 240, 12, 99},
        {"bright beyond a byte", {0, 0, -10}, 300, true, 320, 240, 24, 255},
        {"no intensity", {0, 0, -10}, 0, false, 0, 0, 0, 0},
        {"behind the eye", {0, 0, 10}, 99, false, 0, 0, 0, 0},
        {"off the view", {15, 0, -10}, 99, false, 0, 0, 0, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        flareFrameBegin();
        flareDrawGlow(2, 3, &c.at, c.intensity);
        ASSERT_EQ(flareSpriteCount(), c.drawn ? 1 : 0);
        if (!c.drawn) continue;
        const FlareSprite* s = flareSpriteAt(0);
        EXPECT_EQ(s->view, 2u);
        EXPECT_EQ(s->slot, 3u);
        EXPECT_EQ(s->texture, 41u) << "the style's sprite";
        EXPECT_EQ(s->x, c.x);
        EXPECT_EQ(s->y, c.y);
        EXPECT_EQ(s->halfWidth, c.half);
        EXPECT_EQ(s->halfHeight, c.half);
        EXPECT_EQ(s->colour, 0x7F7F7F00u | c.alpha) << "grey: one rectangle, the intensity as alpha";
    }
    currentCamera = saved;
}

}  // namespace
