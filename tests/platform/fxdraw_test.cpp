// Effect-object drawing: what each writer draws (vertex counts, colours, alphas) and
// when it draws nothing.
#include <gtest/gtest.h>

#include <cstring>

#include "camera/camera.h"
#include "fx/fxobj.h"
#include "platform/dl_fixture.h"
#include "platform/win32_fxdraw.h"

namespace {

// Gives each test a device and a plain camera. A test notes the size of nullDraws(), calls one
// writer, and checks the draws that since() returns from that point.
class FxDraw : public DlDevice {
protected:
    void SetUp() override {
        DlDevice::SetUp();
        createDevice();
        // The presets are global, so clearing them keeps one test's values out of the next; a test
        // fills in just the slot it uses.
        std::memset(fxPresets, 0, sizeof fxPresets);
        savedCamera_ = currentCamera;
        cam_ = static_cast<CameraRecord*>(memAlloc(sizeof(CameraRecord), MEM_LEVEL));
        std::memset(cam_, 0, sizeof *cam_);
        // With the identity for both view and view-projection, world positions pass through
        // unchanged: a point at z 0.5 stays at 0.5.
        cam_->matrices[0] = Matrix4{{1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1}};
        cam_->viewProjection = &cam_->matrices[0];
        cam_->view = &cam_->matrices[0];
        cam_->effectScale = 1.0f;
        currentCamera = cam_;
    }
    void TearDown() override {
        // The global must not go on pointing at this test's camera record.
        currentCamera = savedCamera_;
        DlDevice::TearDown();
    }
    // An updated object visible in every view with an extra record of `bytes`.
    static FxObject* object(u32 bytes, i32 count, f32 age) {
        auto* o = static_cast<FxObject*>(memAlloc(sizeof(FxObject), MEM_LEVEL));
        std::memset(o, 0, sizeof *o);
        o->flags = FXF_UPDATED | 0xFFFF;
        o->viewMask = 1;
        o->count = count;
        o->age = age;
        // No preset by default; the trail and segment tests put their own slot number here.
        o->preset = -1;
        o->extra = static_cast<u8*>(memAlloc(bytes, MEM_LEVEL));
        // Zeroed, so that a test sets only the fields it is about and the rest have known values.
        std::memset(o->extra.get(), 0, bytes);
        return o;
    }
    // Nothing checks the size: the object must have been made with at least sizeof(T) extra bytes.
    template <class T> static T* rec(FxObject* o) { return reinterpret_cast<T*>(o->extra.get()); }
    // The pointers lead straight into the recorded list, so each test reads them before it draws
    // again.
    static std::vector<const NullDraw*> since(size_t from) {
        std::vector<const NullDraw*> out;
        for (size_t i = from; i < nullDraws().size(); ++i) out.push_back(&nullDraws()[i]);
        return out;
    }
    // Vertex colour of a world-space (offset 12) or screen-space (offset 16) vertex.
    static u32 colour(const NullDraw* d, u32 i, bool screen = false) { return d->vertexWord(d->firstVertex + i, screen ? 16 : 12); }

    CameraRecord* cam_ = nullptr;
    CameraRecord* savedCamera_ = nullptr;
};

TEST_F(FxDraw, SparksFadeOverFourTenthsOfASecondAndNeverWrap) {
    struct Case {
        f32 age;
        u32 alpha;
    };
    // Alpha is 127 * (1 - age / 0.4), cut to a whole number: 63.5 at 0.2 s gives 63. At 0.5 s it
    // would be about -32, which has to be held at 0 or it would wrap to a bright value.
    const Case cases[] = {{0.0f, 127}, {0.2f, 63}, {0.5f, 0}};
    for (const Case& c : cases) {
        FxObject* o = object(sizeof(FxSparkRecord), 3, c.age);
        // Only one of the three sparks moves, yet all three are drawn: 3 * 6 = 18 vertices.
        rec<FxSparkRecord>(o)->velocity[1] = {1, 2, 3};
        const size_t from = nullDraws().size();
        fxdrawSparks(o);
        auto d = since(from);
        ASSERT_EQ(d.size(), 1u) << c.age;
        EXPECT_EQ(d[0]->vertexCount, 18u);  // a quad per spark
        EXPECT_EQ(colour(d[0], 0), c.alpha << 24 | 0x7F7F7Fu) << c.age;
    }
}

TEST_F(FxDraw, SparkParticlesTakeTheKindsColourWithRedAndBlueInPlace) {
    FxObject* o = object(sizeof(FxSparkParticleRecord), 2, 0.0f);
    rec<FxSparkParticleRecord>(o)->kind = 2;
    const size_t from = nullDraws().size();
    fxdrawSparkParticles(o);
    auto d = since(from);
    ASSERT_EQ(d.size(), 1u);
    EXPECT_EQ(d[0]->vertexCount, 12u);
    // From the top byte down: alpha 7F, red 60, green 80, blue FF. Unlike the polylines and
    // segments below, this writer must not swap red and blue.
    EXPECT_EQ(colour(d[0], 0), 0x7F6080FFu);
}

TEST_F(FxDraw, ATrailThatHasNotMovedDrawsNoExtraPoint) {
    fxPresets[3] = FxPreset{};
    fxPresets[3].count = 8;
    fxPresets[3].colour = 0x7F000000u;
    fxPresets[3].width = 0.1f;
    const FxTrailLayout l = fxdrawTrailLayout(8, true);
    for (bool moved : {false, true}) {
        FxObject* o = object(FXDRAW_TRAIL_EXTRA, 5, 0.0f);
        o->preset = 3;
        u8* x = o->extra.get();
        // The record begins with this float, the slot of the newest point. That is why the newest
        // position is written at slot 2, 12 bytes to a slot.
        const f32 head = 2.0f;
        std::memcpy(x, &head, 4);
        const Vector3 newest = {1, 2, 3};
        std::memcpy(x + l.positions + 12 * 2, &newest, 12);
        // When the object stands exactly on its newest stored point, an extra point there would
        // only add a piece of no length.
        o->position = moved ? Vector3{5, 2, 3} : newest;
        const size_t from = nullDraws().size();
        fxdrawTrailPoints(o);
        auto d = since(from);
        ASSERT_EQ(d.size(), 2u) << moved;  // the two crossed ribbons
        // Two vertices a point: the five stored points give 10, and the object's own position
        // makes it 12.
        EXPECT_EQ(d[0]->vertexCount, moved ? 12u : 10u);
        // The last point is transparent, the one before it at 0.3.
        EXPECT_EQ(colour(d[0], d[0]->vertexCount - 1) >> 24, 0u);
        // Vertices come in pairs, so counting back three from the end lands in the pair before the
        // last. 0.3 * 127 is 38.1, cut to 38.
        EXPECT_EQ(colour(d[0], d[0]->vertexCount - 3) >> 24, static_cast<u32>(0.3f * 127));
    }
}

TEST_F(FxDraw, AFlashWithoutSpeedDrawsOnlyItsSprites) {
    dlSetViewport(0, 0, 640, 480, 0.0f, 1.0f);  // the sprites are screen quads
    for (f32 speed : {0.0f, 2.0f}) {
        FxObject* o = object(sizeof(FxFlashRecord), 0, 0.1f);
        FxFlashRecord* r = rec<FxFlashRecord>(o);
        r->kind = 1;
        r->velocity = {speed, 0, 0};
        r->direction = {1, 0, 0};
        r->sideA = {0, 1, 0};
        r->sideB = {0, 0, 1};
        const size_t from = nullDraws().size();
        fxdrawFlash(o);
        auto d = since(from);
        // The two sprites are always there; a speed above 0 adds two streaks of 8 vertices each.
        ASSERT_EQ(d.size(), speed > 0 ? 4u : 2u) << speed;
        EXPECT_EQ(d[0]->vertexCount, 6u);
        // 0.5 and 1.5 times the kind's alpha of 143: 71 and 214, held to a byte.
        EXPECT_EQ(colour(d[0], 0, true) >> 24, 71u);
        EXPECT_EQ(colour(d[1], 0, true) >> 24, 214u);
        if (speed > 0) {
            EXPECT_EQ(d[2]->vertexCount, 8u);
            // A streak starts transparent at its first pair of vertices and reaches the kind's
            // full 143 at the second.
            EXPECT_EQ(colour(d[2], 0) >> 24, 0u);
            EXPECT_EQ(colour(d[2], 2) >> 24, 143u);
        }
    }
}

TEST_F(FxDraw, AGlowLeavingTheWidenedFrustumIsNotDrawn) {
    dlSetViewport(0, 0, 640, 480, 0.0f, 1.0f);
    for (f32 vx : {0.5f, 10.0f}) {
        FxObject* o = object(sizeof(FxGlowRecord), 0, 0.1f);
        // At z 0.5 and x 0 the origin is in view under the identity camera, so only the speed
        // along x decides whether the glow is drawn.
        rec<FxGlowRecord>(o)->origin = {0, 0, 0.5f};
        rec<FxGlowRecord>(o)->velocity = {vx, 0, 0};
        const size_t from = nullDraws().size();
        fxdrawGlowStreak(o);
        auto d = since(from);
        ASSERT_EQ(d.size(), vx < 1.0f ? 1u : 0u) << vx;
        // The fast glow has no draw to look at, so the checks on d[0] must be skipped.
        if (d.empty()) continue;
        EXPECT_EQ(d[0]->vertexCount, 6u);
        EXPECT_EQ(colour(d[0], 0, true), 0x7F7F7F7Fu);
    }
}

TEST_F(FxDraw, PolylinesGoInChunksOfSeventeenPoints) {
    FxObject* o = object(sizeof(FxPolylineRecord), 20, 0.0f);
    FxPolylineRecord* r = rec<FxPolylineRecord>(o);
    for (int i = 0; i < 20; ++i) {
        r->colour[i] = 0x40100020u;
        r->width[i] = 0.1f;
    }
    r->texture = -1;
    const size_t from = nullDraws().size();
    fxdrawPolyline(o);
    auto d = since(from);
    // Two chunks, each drawn as two ribbons. The first has points 0 to 16, 17 * 2 = 34 vertices;
    // the second starts at point 16 again so that the line has no gap.
    ASSERT_EQ(d.size(), 4u);
    EXPECT_EQ(d[0]->vertexCount, 34u);
    EXPECT_EQ(d[2]->vertexCount, 8u);  // points 16 to 19
    // The record keeps red and blue the other way round: 0x10 and 0x20 change places, while alpha
    // and green stay.
    EXPECT_EQ(colour(d[0], 0), 0x40200010u);
}

TEST_F(FxDraw, ArcsSkipTheirFirstSlotAndFadeTheOthers) {
    FxObject* o = object(sizeof(FxArcRecord), 0, 0.35f);
    FxArcRecord* r = rec<FxArcRecord>(o);
    r->slots = 3;
    r->colourFirst = r->colourOther = 0xFF7F7F7Fu;
    for (FxArcSlot& s : r->slot) {
        s.count = 3;
        for (FxArcPoint& p : s.points) p.alpha = 100;
    }
    // Slot 2 starts at the object's present age, so no time has passed for it, while slot 1 starts
    // at 0 and is 0.35 s old.
    r->slot[2].start = 0.35f;
    const size_t from = nullDraws().size();
    fxdrawArcs(o);
    auto d = since(from);
    // Two draws for each of slots 1 and 2. Slot 0 has points as well, so its absence comes from
    // its position and not from being empty.
    ASSERT_EQ(d.size(), 4u);
    EXPECT_EQ(colour(d[0], 0) >> 24, 50u);   // slot 1: half faded at 0.35 s
    EXPECT_EQ(colour(d[2], 0) >> 24, 100u);  // slot 2 just started
    // The writer leaves this blend mode set when it returns.
    EXPECT_EQ(dlGetBlendMode(), 2);
}

TEST_F(FxDraw, SegmentsAndTimedSegmentsFadeOverTheirLife) {
    fxPresets[4] = FxPreset{};
    fxPresets[4].colour = 0x64123456u;
    fxPresets[4].lifetime = 1.0f;
    fxPresets[4].width = 0.05f;
    // One object serves both writers, so its extra record has the size the timed one needs.
    FxObject* o = object(sizeof(FxTimedSegmentRecord), 3, 0.5f);
    o->preset = 4;
    size_t from = nullDraws().size();
    fxdrawSegments(o);
    auto d = since(from);
    ASSERT_EQ(d.size(), 1u);
    EXPECT_EQ(d[0]->vertexCount, 18u);
    EXPECT_EQ(colour(d[0], 0), 0x32563412u);  // the streak writer turns the console order, alpha 50
    FxTimedSegmentRecord* t = rec<FxTimedSegmentRecord>(o);
    t->start[0] = 0.6f;   // not started
    t->start[1] = -0.6f;  // over
    t->start[2] = 0.25f;  // a quarter of its life gone
    from = nullDraws().size();
    // With the age at 0.5, the segments are -0.1, 1.1 and 0.25 s into a life of 1 s. Only the
    // third is drawn, with alpha 100 * 0.75 = 75.
    fxdrawTimedSegments(o);
    d = since(from);
    ASSERT_EQ(d.size(), 1u);
    EXPECT_EQ(d[0]->vertexCount, 6u);
    EXPECT_EQ(colour(d[0], 0) >> 24, 75u);
}

TEST_F(FxDraw, SmokeLinesAndShards) {
    FxObject* smoke = object(sizeof(FxSmokeLineRecord), 4, 0.1f);
    size_t from = nullDraws().size();
    fxdrawSmokeLine(smoke);
    auto d = since(from);
    ASSERT_EQ(d.size(), 1u);
    EXPECT_EQ(d[0]->vertexCount, 24u);
    EXPECT_EQ(colour(d[0], 0), 0xFF3030FFu);  // the first row's red reads as blue

    FxObject* shards = object(sizeof(FxShardRecord), 2, 0.9f);
    shards->lifetime = 1.0f;
    FxShardRecord* r = rec<FxShardRecord>(shards);
    r->colour = 0x60000000u;
    r->texture = -1;
    r->matrices[0] = Matrix4{{1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1}};
    // The two pieces differ in their start value, 0 against 0.5, and in the matrix index. The
    // start value is what keeps the second out of the fade.
    r->piece[0] = {{0, 0, 0}, 0, {2, 2}, 0.0f, 0};
    r->piece[1] = {{0, 0, 0}, 0, {2, 2}, 0.5f, 99};  // a matrix past the record: the first
    from = nullDraws().size();
    fxdrawShards(shards);
    d = since(from);
    ASSERT_EQ(d.size(), 1u);
    EXPECT_EQ(d[0]->vertexCount, 6u);
    // Alpha falls over the last 0.3 of the life. The expected value repeats the float arithmetic
    // because it comes to just under 32 and is cut to 31, which a rounded literal would miss.
    EXPECT_EQ(colour(d[0], 0) >> 24, static_cast<u32>(static_cast<i32>(96 * (1.0f - 0.9f) * 3.3333f)));
    EXPECT_EQ(colour(d[0], 3) >> 24, 96u);
}

TEST_F(FxDraw, ProjectedQuadsAndBeams) {
    dlSetViewport(0, 0, 640, 480, 0.0f, 1.0f);
    const f32 p0[3] = {0, 0, 0.5f}, p1[3] = {10, 0, 0.5f}, p2[3] = {0, 10, 0.5f}, p3[3] = {10, 10, 0.5f};
    size_t from = nullDraws().size();
    dlDrawProjectedQuad(0, 0, 0x7F102030u, p0, p1, p2, p3);
    auto d = since(from);
    ASSERT_EQ(d.size(), 1u);
    EXPECT_EQ(d[0]->vertexCount, 6u);
    EXPECT_EQ(colour(d[0], 0, true), 0x7F302010u);
    // Corners in texture order (top left, top right, bottom left, bottom right) cover the
    // whole square once.
    struct P { f32 x, y; };
    P tri[2][3];
    for (u32 k = 0; k < 6; ++k) {
        const u32 i = d[0]->firstVertex + k;
        const P p = {d[0]->vertexFloat(i, 0), d[0]->vertexFloat(i, 4)};
        // Six vertices make two triangles: k / 3 picks the triangle and k % 3 its corner.
        tri[k / 3][k % 3] = p;
    }
    auto inside = [](const P* t, P q) {
        auto side = [](P a, P b, P c) { return (b.x - a.x) * (c.y - a.y) - (b.y - a.y) * (c.x - a.x); };
        const f32 a = side(t[0], t[1], q), b = side(t[1], t[2], q), c = side(t[2], t[0], q);
        // Either winding is accepted, but a point on an edge counts as outside.
        return (a > 0 && b > 0 && c > 0) || (a < 0 && b < 0 && c < 0);
    };
    // The points avoid the diagonal x + y = 10, where the two triangles meet. With the corners in
    // a wrong order the triangles would overlap or leave a hole, and some point would count 2 or
    // 0.
    for (P q : {P{2, 7}, P{7, 2}, P{2, 2}, P{8, 8}, P{3, 6}, P{6, 3}})
        EXPECT_EQ(inside(tri[0], q) + inside(tri[1], q), 1) << q.x << ", " << q.y;

    const Vector3 o = {0, 0, 0}, dir = {0, 0, 1}, a = {1, 0, 0}, b = {0, 1, 0};
    const f32 fr[4] = {0, 0.3f, 0.7f, 1.0f};
    from = nullDraws().size();
    dlDrawBeam(&o, &dir, &a, &b, 10.0f, 0.5f, 0.0f, 0x7F7F7F7Fu, fr);
    d = since(from);
    ASSERT_EQ(d.size(), 1u);
    // Two passes of four rows, one row for each fraction in fr, with two vertices a row. Vertices
    // 0 and 7 are thus in the outer, transparent rows and vertex 2 is in the second, at full
    // alpha.
    EXPECT_EQ(d[0]->vertexCount, 16u);
    EXPECT_EQ(colour(d[0], 0) >> 24, 0u);
    EXPECT_EQ(colour(d[0], 2) >> 24, 0x7Fu);
    EXPECT_EQ(colour(d[0], 7) >> 24, 0u);
    // An angle of 0 takes the side vectors as they are: the first pass along A by the width.
    EXPECT_FLOAT_EQ(d[0]->vertexFloat(d[0]->firstVertex, 0), 0.5f);
}

}  // namespace
