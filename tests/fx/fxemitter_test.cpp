// Particle emitters: the builder's records, the pool and spawning, the cycle and particle
// motion frame by frame, and what the three drawing styles and the glow give the null device.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <vector>

#include "camera/camera.h"
#include "core/gui.h"
#include "core/mem.h"
#include "core/time.h"
#include "fx/fxemitter.h"
#include "fx/fxstate.h"
#include "fx/fxtest.h"
#include "fx/fxview.h"
#include "platform/dl_fixture.h"
#include "platform/win32_em.h"
#include "platform/win32_flare.h"
#include "fx/screenfx.h"

namespace {

// Tests that compare times exactly use steps such as 0.0625 or 0.125 instead, which binary floats
// hold without rounding.
constexpr f32 FRAME = 1.0f / 60.0f;

// Handle words live in game memory, as the callers' records do (below 4 GiB).
FxEmitterSlot g_slot;
FxGlowDesc g_glow;
FxEmitterDesc g_desc;
FxEmitterSetup g_setup;

// Each test starts with a sprite emitter at a point that bursts 30 particles of one second's life.
// Live emitters keep reading the shared descriptor and setup, so a test can change desc_ or setup_
// after spawning and see the effect in the next update or draw.
class FxEmitters : public FxViewFixture {
protected:
    // x and y as they are, w = z: points ahead of the camera lie in view.
    Matrix4 viewProjection() const override { return Matrix4{{1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 0.5f, 1, 0, 0, 0, 0}}; }
    void SetUp() override {
        FxViewFixture::SetUp();
        // A fatal assertion in the base set-up returns from that function alone, so it has to be
        // checked before going on.
        if (HasFatalFailure()) return;
        fxEmitterDescBegin(&desc_, FXE_KIND_SPRITES, 0, 0, 1.0f, texture(), 0, 0);
        fxEmitterDescSetSize(10, 0, 10, 0, 1, 0);
        fxEmitterSetupBegin(&setup_, &desc_, FXE_SHAPE_POINT, 0, 1.0f, 0, 0);
        fxEmitterSetupSetRate(0, 0, 30, 0);  // an instant burst of 30
    }
    // A texture-table entry in use.
    i32 texture() {
        // The entry is made at the first call and shared by later calls in the same test.
        if (tex_ < 0) tex_ = emNewEntry(16, 16, nullptr);
        return tex_;
    }
    i32 tex_ = -1;
    static void frames(i32 n, f32 dt = FRAME) {
        for (i32 i = 0; i < n; ++i) fxEmitterUpdateAll(dt);
    }
    FxEmitter* spawn(u32 flags = 0, Vector3 at = {0, 0, 4}, Vector3 dir = {0, 1, 0}) {
        // No owner slot is passed. The new emitter is fetched as the current one, which is also
        // the one the fxEmitterSet calls in these tests act on. A refused spawn gives null.
        return fxEmitterSpawn(nullptr, &setup_, flags, &at, &dir) ? fxEmitterCurrent() : nullptr;
    }
    // The particles form a ring, so index 0 here is the oldest one, wherever it lies in the array:
    // with oldest 28 and capacity 30, index 3 is element 1.
    static const FxParticle& particle(const FxEmitter* e, i32 i) { return e->particles[(e->oldest + i) % e->capacity]; }
    static std::vector<const NullDraw*> draw() { return drawsOf(fxEmitterDrawAll); }

    FxEmitterDesc& desc_ = g_desc;
    FxEmitterSetup& setup_ = g_setup;
};

// ---- Builder -----------------------------------------------------------------------------------

TEST_F(FxEmitters, TheColourCallGivesTheAlphaKeysOfItsFades) {
    struct Case {
        f32 inStart, inEnd, outStart;
        std::vector<std::pair<f32, f32>> keys;
    };
    // Keys are pairs of time and alpha. The first case rises to 0.7 by 0.1, holds until 0.5 and
    // falls to 0 at 1. The second has no fade in and no hold, so two keys are enough.
    const Case cases[] = {
        {0, 0.1f, 0.5f, {{0, 0}, {0.1f, 0.7f}, {0.5f, 0.7f}, {1, 0}}},
        {0, 0, 1.0f, {{0, 0.7f}, {1, 0}}},
    };
    for (const Case& c : cases) {
        fxEmitterDescBegin(&desc_, 0, 0, 0, 1, 0, 0, 0);
        fxEmitterDescSetColour(0x11223300u, 0x44556600u, 0, 0.7f, c.inStart, c.inEnd, c.outStart);
        ASSERT_EQ(desc_.alphaKeyCount, static_cast<i32>(c.keys.size())) << c.inEnd;
        for (size_t k = 0; k < c.keys.size(); ++k) {
            EXPECT_FLOAT_EQ(desc_.alphaKeys[k][0], c.keys[k].first);
            EXPECT_FLOAT_EQ(desc_.alphaKeys[k][1], c.keys[k].second);
        }
    }
    EXPECT_EQ(desc_.startColour, 0x11223300u);
    EXPECT_EQ(desc_.endColour, 0x44556600u);
    // Six keys would run past the four slots into the reserved words.
    const f32 t[6] = {0, 0.2f, 0.4f, 0.6f, 0.8f, 1}, v[6] = {1, 1, 1, 1, 1, 1};
    // The word after the slots is cleared as a marker: a fifth key would bring a nonzero time or
    // alpha into it.
    desc_.reserved88 = 0;
    fxEmitterDescSetAlphaKeys(t, v, 6);
    EXPECT_EQ(desc_.alphaKeyCount, 4);
    EXPECT_EQ(desc_.reserved88, 0.0f);
}

TEST_F(FxEmitters, RingsHoldTheBurstOrTheLongestLifeAtTheRateEvenAndAtMost500) {
    struct Case {
        f32 duration, rate, life, lifeRandom;
        i32 ring;
    };
    const Case cases[] = {
        {0, 30, 1, 0, 30},        // the burst
        {0.1f, 200, 1.5f, 0.5f, 402},  // trunc(2 x 200 + 1) = 401, made even
        {0.1f, 2000, 2, 0, 500},
        {1, 0, 2, 0, 2},          // rate 0 still gives a ring a slot index can wrap in
    };
    // A zero duration means a burst, and the ring is the burst's size. Otherwise it is the rate
    // times the longest life, plus one: 2000 x 2 + 1 = 4001 is cut to 500, and rate 0 gives 1,
    // which is made even as 2.
    for (const Case& c : cases) {
        desc_.lifetime = c.life;
        desc_.lifetimeRandom = c.lifeRandom;
        setup_.duration = c.duration;
        setup_.rate = c.rate;
        EXPECT_EQ(fxEmitterRingCapacity(&setup_), c.ring) << c.rate;
    }
}

// ---- Pool and spawning -------------------------------------------------------------------------

TEST_F(FxEmitters, TheHundredAndFirstSpawnIsRefusedAndTheSlotKept) {
    for (i32 i = 0; i < FX_EMITTERS; ++i) ASSERT_NE(spawn(), nullptr) << i;
    FxEmitterSlot& slot = g_slot;
    // The slot is loaded with a live emitter first, so that a word left alone can be told from a
    // cleared one.
    slot = fxEmitterFirstActive();
    const Vector3 at = {0, 0, 4};
    EXPECT_EQ(fxEmitterSpawn(&slot, &setup_, 0, &at, nullptr), 0);
    EXPECT_EQ(slot.get(), fxEmitterFirstActive());
    EXPECT_EQ(fxEmitterCurrent(), nullptr);
    EXPECT_EQ(fxEmitterActiveCount(), FX_EMITTERS);
    // One release is enough to make the same spawn succeed.
    fxEmitterFree(fxEmitterFirstActive());
    EXPECT_EQ(fxEmitterSpawn(&slot, &setup_, 0, &at, nullptr), 1);
    EXPECT_EQ(slot.get(), fxEmitterCurrent());
    fxEmitterFree(slot);
    EXPECT_EQ(slot.get(), nullptr) << "the release clears the owner's word";
}

TEST_F(FxEmitters, ASpawnWithoutPositionStandsAtTheOffsetAndASetupWithoutDescIsRefused) {
    setup_.positionOffset = {1, 2, 3};
    ASSERT_EQ(fxEmitterSpawn(nullptr, &setup_, 0, nullptr, nullptr), 1);
    const FxEmitter* e = fxEmitterCurrent();
    EXPECT_EQ(e->position.x, 1.0f);
    EXPECT_EQ(e->position.z, 3.0f);
    EXPECT_EQ(e->roomCount, 0) << "no room query";
    // The copy differs from the accepted setup just in its missing descriptor, so the refusal can
    // have no other cause. The count below still includes the first emitter.
    static FxEmitterSetup bare;
    bare = setup_;
    bare.desc = nullptr;
    EXPECT_EQ(fxEmitterSpawn(nullptr, &bare, 0, nullptr, nullptr), 0);
    EXPECT_EQ(fxEmitterActiveCount(), 1);
}

TEST_F(FxEmitters, APurgedRingPutsAOneShotToDrainingAndIsRemadeAtTheNextEmission) {
    setup_.cycle = 0.5f;
    FxEmitter* e = spawn(FXE_ONE_SHOT);
    ASSERT_NE(e, nullptr);
    frames(1);
    ASSERT_NE(e->particles.get(), nullptr);
    EXPECT_EQ(e->count, 30);
    // Taking the ring away loses the particles with it, so the count must fall to 0 too. A
    // one-shot has nothing left to show and is sent to draining.
    fxEmitterFreeBuffer(e);
    EXPECT_EQ(e->state, FXE_DRAINING);
    EXPECT_EQ(e->particles.get(), nullptr);
    EXPECT_EQ(e->count, 0);
    // The second emitter uses the same setup without the one-shot flag, so the flag alone accounts
    // for the different state.
    FxEmitter* persistent = spawn();
    frames(1);
    fxEmitterFreeBuffer(persistent);
    EXPECT_NE(persistent->state, FXE_DRAINING) << "only one-shots drain";
}

TEST_F(FxEmitters, TheCallersNamesActAsTheEmitterCallsTheyStandFor) {
    FxEmitter* e = spawn();
    ASSERT_NE(e, nullptr);
    // These calls take no emitter: they change the current one, which is the one just spawned.
    fxEmitterSetViewMask(0x5u);
    EXPECT_EQ(e->cameraMask, 0x5u);
    fxEmitterSetRange(2.0f, 3.0f);
    EXPECT_EQ(e->sizeScale, 2.0f);
    EXPECT_EQ(e->speedScale, 3.0f);
    fxEmitterSetScale(0.5f);
    EXPECT_EQ(e->timeScale, 0.5f);
    fxEmitterSetFirst(0.5f);
    EXPECT_EQ(e->delay, 0.5f) << "gun smoke starts late";
    fxEmitterSetValueB(0.25f);
    EXPECT_EQ(e->margin, 0.25f);
    EXPECT_TRUE(e->flags & FXE_KEEP_BOUNDS);
    // The flag is set by hand so that its clearing can be seen.
    e->flags |= FXE_BOX;
    fxEmitterSetRoom(0, nullptr);
    EXPECT_FALSE(e->flags & FXE_BOX) << "neither a room nor a box";
    // The delay runs on the emitter's own time: 0.5 - 0.25 x 0.5 = 0.375. All of these are exact
    // in binary, hence the strict comparison.
    fxEmitterTick(0.25f);
    EXPECT_EQ(e->delay, 0.375f) << "a quarter second at half the time scale";
    fxEmitterRelease(e);
    EXPECT_EQ(fxEmitterActiveCount(), 0);
    spawn();
    fxEmitterPoolInit();
    EXPECT_EQ(fxEmitterActiveCount(), 0);
    EXPECT_EQ(fxEmitterCurrent(), nullptr);
}

// ---- Update ------------------------------------------------------------------------------------

TEST_F(FxEmitters, AStartDelayHoldsItsFramesThenTheRestOfTheFrameCounts) {
    FxEmitter* e = spawn();
    fxEmitterSetDelay(0.5f);
    // The eighth step uses up the delay with nothing left over, so neither age nor count has
    // moved. The next step then counts in full.
    frames(8, 0.0625f);  // exactly 0.5 s
    EXPECT_EQ(e->count, 0);
    EXPECT_EQ(e->age, 0.0f);
    fxEmitterUpdateAll(0.125f);
    EXPECT_EQ(e->count, 30);
    EXPECT_EQ(e->age, 0.125f);
    FxEmitter* late = spawn();
    fxEmitterSetDelay(0.1f);
    // Here the delay ends inside the step: 0.125 - 0.1 leaves 0.025 of age.
    fxEmitterUpdateAll(0.125f);
    EXPECT_FLOAT_EQ(late->age, 0.025f) << "the delay eats the start of the frame";
}

TEST_F(FxEmitters, ABurstEmitsOnceDrainsAndAOneShotGoesWithItsLastParticle) {
    desc_.lifetimeRandom = 0.5f;  // lifetimes 0.5 .. 1.5, the ring holds them to 1.5
    FxEmitterSlot& slot = g_slot;
    slot = nullptr;
    const Vector3 at = {0, 0, 4}, dir = {0, 1, 0};
    ASSERT_EQ(fxEmitterSpawn(&slot, &setup_, FXE_ONE_SHOT, &at, &dir), 1);
    FxEmitter* e = slot;
    frames(1);
    EXPECT_EQ(e->count, 30);
    EXPECT_EQ(e->state, FXE_DRAINING);
    // 61 frames make about 1.02 s. Particles whose life was near 0.5 s are over by now, yet they
    // are still counted, because the ring lets go of a particle at the longest life of 1.5 s.
    frames(60);
    EXPECT_EQ(e->count, 30) << "short-lived particles stay until the longest life";
    // 92 frames make about 1.53 s, past the longest life. The ring empties, and the one-shot is
    // released and clears its owner's slot.
    frames(31);
    EXPECT_EQ(slot.get(), nullptr);
    EXPECT_EQ(fxEmitterActiveCount(), 0);
}

TEST_F(FxEmitters, ARateCarriesItsFractionFromFrameToFrame) {
    // 200 a second is 3.33 a frame, about 20 over the six frames of the 0.1 s duration. Dropping
    // the fraction in each frame would give 18, which the lower bound of 19 catches.
    fxEmitterSetupSetRate(0.1f, 0, 200, 0);
    FxEmitter* e = spawn();
    frames(7);  // 0.117 s: the duration is over after its sixth frame
    EXPECT_GE(e->count, 19);
    EXPECT_LE(e->count, 21);
    EXPECT_EQ(e->state, FXE_DRAINING);
}

TEST_F(FxEmitters, TheSizeRandomFollowsTheSpeedByTheSizeCorrelation) {
    // Full size correlation, none for the cone: the size random is 0.5 - r2, the draw that
    // also sets the speed, whatever the cone correlation says.
    fxEmitterSetupBegin(&setup_, &desc_, FXE_SHAPE_POINT, 0, 1.0f, 1.0f, 0);
    fxEmitterSetupSetCorrelation(0, 1);
    fxEmitterSetupSetRate(0, 0, 20, 0);
    FxEmitter* e = spawn();
    frames(1);
    ASSERT_EQ(e->count, 20);
    for (i32 i = 0; i < e->count; ++i) {
        const FxParticle& p = particle(e, i);
        // The emitter points straight up, so the y velocity is the whole speed. It is 0.5 + r2
        // here: a speed of 0.8 means r2 = 0.3 and a size random of 0.2.
        const f32 speed = std::fabs(p.velocity.y);
        EXPECT_NEAR(p.sizeRandom, 0.5f - (speed - 0.5f), 1e-4f) << i;
    }
}

TEST_F(FxEmitters, PathSpritesFillTheWayFromThePreviousPosition) {
    desc_.kind = FXE_KIND_PATH;
    fxEmitterSetupSetRate(0, 0, 5, 0);
    setup_.speed = 0;
    FxEmitter* e = spawn(0, {0, 0, 4});
    // The position is moved before the first update, so the emitter's previous position is still
    // its spawn point.
    e->position = {10, 0, 4};  // moved 10 in one frame
    frames(1);
    ASSERT_EQ(e->count, 5);
    // Five particles share the 10 units at a spacing of 2, oldest first: 0, 2, 4, 6, 8. The new
    // position itself gets none.
    for (i32 i = 0; i < 5; ++i) EXPECT_NEAR(particle(e, i).position.x, 2.0f * static_cast<f32>(i), 1e-4f) << i;
}

TEST_F(FxEmitters, AShortLifeStopsTheParticleWhichLeavesTheRingAtTheLongest) {
    desc_.lifetime = 1.0f;
    desc_.lifetimeRandom = 1.0f;
    FxEmitter* e = spawn();
    frames(1);
    FxParticle& p = e->particles[0];
    // The life is fixed at 1 s, while the descriptor allows up to 1 + 1 = 2 s. The particle
    // therefore stops at 1 s and keeps its place in the ring until 2 s.
    p.lifetime = 1.0f;
    frames(60);
    const Vector3 stopped = p.position;
    frames(30);
    EXPECT_EQ(p.position.y, stopped.y) << "still after its life";
    EXPECT_GT(e->count, 0);
    // This brings the total to 122 frames, about 2.03 s, just past the longest life.
    frames(31);
    EXPECT_LT(e->count, 30) << "gone past 2 s";
}

TEST_F(FxEmitters, ParticlesBounceOnTheFloorAndWrapWithinTheRadii) {
    fxEmitterDescSetMotion(0, 0.5f, 0, 0);
    FxEmitter* e = spawn(0, {0, 0, 4}, {0, -1, 0});
    // At speed 1 a frame covers about 0.0167, more than the 0.01 down to the floor, so the first
    // update already bounces.
    fxEmitterSetFloor(-0.01f);
    frames(1);
    const FxParticle& p = particle(e, 0);
    EXPECT_EQ(p.position.y, -0.01f);
    EXPECT_NEAR(p.velocity.y, 0.5f, 1e-5f) << "reversed and halved";

    setup_.radii = {5, 1, 5};
    fxEmitterSetupSetRate(0, 0, 2, 0);
    setup_.speed = 0;
    FxEmitter* w = spawn(FXE_WRAP, {0, 0, 4});
    frames(1);
    FxParticle& q = w->particles[0];
    // The radius is 5, so the wrap is 10 wide: 6 lies one past the edge and comes back at 6 - 10 =
    // -4.
    q.position.x = 6.0f;
    q.position.z = 4.0f + 0.0f;
    setup_.radii.z = 0;  // a zero radius leaves its axis alone rather than taking fmod by 0
    frames(1);
    EXPECT_NEAR(q.position.x, -4.0f, 1e-4f);
    EXPECT_FALSE(std::isnan(q.position.z));
}

TEST_F(FxEmitters, RadialDriftPushesParticlesOutwards) {
    // Without a speed of their own, the particles can be moved by the drift alone.
    setup_.speed = 0;
    setup_.shape = FXE_SHAPE_RECT;
    setup_.radii = {1, 1, 1};
    FxEmitter* e = spawn(FXE_RADIAL_DRIFT, {0, 0, 4});
    frameStep = 6;  // 0.1 s of drift
    frames(1);
    frameStep = 1;
    i32 moved = 0;
    for (i32 i = 0; i < e->count; ++i) {
        const FxParticle& p = particle(e, i);
        const f32 r = std::hypot(p.position.x, p.position.z - 4.0f);
        moved += r >= 0.1f + 0.1f - 1e-4f || r < 0.1f;
    }
    EXPECT_GT(moved, 0);
    EXPECT_EQ(moved, e->count) << "each particle 0.1 s out along its offset";
}

TEST_F(FxEmitters, ABoxKeepsParticlesInsideAndTurnsThemBack) {
    struct Case {
        f32 x, vx;        // placed outside the box on x, moving outwards
        f32 wantVx;
    };
    const Case cases[] = {{-5.0f, -1.0f, 1.0f}, {5.0f, 1.0f, -1.0f}};
    for (const Case& c : cases) {
        // The pool is emptied so that the previous case's emitter does not stay active beside the
        // new one.
        fxEmitterPoolInit();
        fxEmitterDescSetSize(0.1f, 0, 0.1f, 0, 1, 0);
        setup_.speed = 0;
        fxEmitterSetupSetRate(0, 0, 2, 0);
        FxEmitter* e = spawn(0, {0, 0, 4});
        // The box is given as its lowest corner and then its highest, (-2, -2, 2) to (2, 2, 6),
        // around the emitter at z = 4.
        const f32 box[6] = {-2, -2, 2, 2, 2, 6};
        fxEmitterSetBox(0, box);
        frames(1);
        ASSERT_GT(e->count, 0);
        FxParticle& p = e->particles[e->oldest];
        // The particle is put outside and sent further out, so one update must both bring it back
        // within the box and reverse its velocity.
        p.position.x = c.x;
        p.velocity = {c.vx, 0, 0};
        frames(1);
        EXPECT_GE(p.position.x, -2.0f) << c.x;
        EXPECT_LE(p.position.x, 2.0f) << c.x;
        EXPECT_EQ(p.velocity.x, c.wantVx) << c.x;
    }
}

// ---- Drawing -----------------------------------------------------------------------------------

TEST_F(FxEmitters, AtTheEndOfItsLifeASpriteIsDrawnAndAFlatQuadIsNot) {
    fxEmitterSetupSetRate(0, 0, 2, 0);
    setup_.speed = 0;
    FxEmitter* e = spawn();
    frames(1);
    // Age is set equal to the lifetime, the edge case itself: a sprite still counts as alive there
    // and a flat quad does not.
    for (i32 i = 0; i < e->count; ++i) e->particles[i].age = e->particles[i].lifetime;
    EXPECT_EQ(draw().size(), 1u);
    // The live emitter is switched through its descriptor, so the same particles are drawn in both
    // styles.
    desc_.kind = FXE_KIND_FLAT;
    EXPECT_EQ(draw().size(), 0u);
    for (i32 i = 0; i < e->count; ++i) e->particles[i].age = 0.5f * e->particles[i].lifetime;
    const auto flat = draw();
    ASSERT_EQ(flat.size(), 1u);
    // Two quads of two triangles each: 2 x 2 x 3 = 12 vertices.
    EXPECT_EQ(flat[0]->vertexCount, 12u);
}

TEST_F(FxEmitters, AlphaFollowsTheKeysIntoTheVertices) {
    const f32 t[3] = {0, 0.5f, 1}, v[3] = {0, 1, 0};
    fxEmitterDescBegin(&desc_, FXE_KIND_SPRITES, 0, 0, 1.0f, texture(), 0, 0);
    fxEmitterDescSetAlphaKeys(t, v, 3);
    // Halfway between the keys (0, 0) and (0.5, 1), so the alpha is 0.5.
    EXPECT_FLOAT_EQ(fxEmitterAlphaAt(&desc_, 0.25f), 0.5f);
    EXPECT_FLOAT_EQ(fxEmitterAlphaAt(&desc_, 1.0f), 0.0f);
    desc_.alphaKeyCount = 0;
    // With the keys in place, 0.3 would give 0.6. The 0.5 shows that the old key values are not
    // read once the count is 0.
    EXPECT_FLOAT_EQ(fxEmitterAlphaAt(&desc_, 0.3f), 0.5f);
    fxEmitterDescSetAlphaKeys(t, v, 3);
    fxEmitterDescSetSize(10, 0, 10, 0, 1, 0);
    fxEmitterSetupSetRate(0, 0, 2, 0);
    FxEmitter* e = spawn();
    frames(1);
    for (i32 i = 0; i < e->count; ++i) {
        // A quarter of the life gives alpha 0.5 from the keys, and no update runs before the draw
        // to change the age.
        e->particles[i].age = 0.25f;
        e->particles[i].lifetime = 1.0f;
    }
    const auto d = draw();
    ASSERT_EQ(d.size(), 1u);
    // The colour follows the three position floats, at byte 12, with alpha in its top byte. The
    // product is 63.5, cut to 63.
    EXPECT_EQ(d[0]->vertexWord(d[0]->firstVertex, 12) >> 24, 63u) << "trunc(0.5 x 127)";
}

TEST_F(FxEmitters, ATextureWordOutsideItsTableDrawsNothing) {
    FxEmitter* e = spawn();
    frames(1);
    // Particles must exist, or the empty draws below would prove nothing about the texture.
    ASSERT_GT(e->count, 0);
    // Each look has its own table, so a texture number beyond the end is tried for both.
    desc_.texture = 1 << 20;
    EXPECT_EQ(draw().size(), 0u);
    desc_.look = FXE_LOOK_SPRITE_ROW;
    desc_.texture = 100000;
    EXPECT_EQ(draw().size(), 0u);
}

TEST_F(FxEmitters, AGlowOnlyEmitterFlashesTheViewWhileSeenAndNothingBehindTheCamera) {
    desc_.kind = FXE_KIND_NONE;
    FxGlowDesc& glow = g_glow;
    const Vector3 none = {0, 0, 0};
    fxGlowDescBegin(&glow, &none, 1.0f, 149, 0x7F7F7F7Fu, 0x7F7F7F00u, 20, 10, 1, 1);
    fxGlowDescSetFlash(1.0f, 0x10203040u, 0x01020340u);
    fxEmitterSetupSetGlow(&glow);
    flarePreload();
    flareLevelReset();
    FxEmitter* e = spawn();
    frames(1);
    ScreenFx* fx = fxScreenGetCurrent();
    ASSERT_NE(fx, nullptr);
    // The flash adds to the screen record, so the test compares against a copy taken before the
    // draw.
    const ScreenFx before = *fx;
    EXPECT_EQ(draw().size(), 0u) << "kind 1 draws no particles";
    EXPECT_EQ(fx->word[8], before.word[8]) << "an unmeasured glow flashes nothing";
    // The null device's visibility query answers 0, so a fully visible glow is written in by hand.
    e->glowVisible[0] = 127;
    e->age = 0.25f;  // past the sampling time: the stored visibility holds
    draw();
    // 0x10 is the top byte of the flash's first colour, 0x10203040: at full visibility it arrives
    // undiminished.
    EXPECT_EQ(fx->word[8] - before.word[8], 0x10);
    EXPECT_EQ(fx->word[11] - before.word[11], 32) << "trunc(64 x (1 - sqrt(0.25)))";
    const ScreenFx seen = *fx;
    // With this projection w equals z, so a negative z puts the emitter behind the camera. The
    // visibility is still 127, so the position alone stops the flash.
    e->position = {0, 0, -4};
    draw();
    EXPECT_EQ(fx->word[8], seen.word[8]) << "behind the camera";
}

TEST_F(FxEmitters, FlatQuadsLieAcrossTheDirectionTurnedByTheirAngle) {
    // Direction up: the quad's axes are -z (size) and +x (size x width factor).
    struct Case {
        f32 angle;           // in turns of the sine table
        Vector3 first, second;  // the first two corners, from the particle, over the half sizes
    };
    // The corners are factors for a size of 10 and a width of 5, around the particle at (1, 2, 3).
    // At angle 0 the first corner is (1, 2, 13) and the second (6, 2, 3). A quarter turn gives (6,
    // 2, 3) and (1, 2, -7).
    const Case cases[] = {
        {0.0f, {0, 0, 1}, {1, 0, 0}},
        {0.25f, {1, 0, 0}, {0, 0, -1}},
    };
    for (const Case& c : cases) {
        fxEmitterPoolInit();
        desc_.kind = FXE_KIND_FLAT;
        desc_.widthFactor = 0.5f;
        fxEmitterSetupSetRate(0, 0, 2, 0);
        setup_.speed = 0;
        FxEmitter* e = spawn(0, {0, 0, 4}, {0, 1, 0});
        frames(1);
        ASSERT_GT(e->count, 0);
        for (i32 i = 0; i < e->count; ++i) {
            FxParticle& p = e->particles[i];
            // Position, angle and age are set after the update and drawn directly, so no motion or
            // spin comes between them and the vertices.
            p.position = {1, 2, 3};
            p.angle = c.angle;
            p.spin = 0;
            // Half the life, because a flat quad at the end of its life is not drawn.
            p.age = 0.5f * p.lifetime;
        }
        const auto d = draw();
        ASSERT_EQ(d.size(), 1u);
        const NullDraw& q = *d[0];
        // Triangles (A, B, D) and (B, D, C): vertex 0 is corner A, vertex 1 corner B.
        const f32 size = 10.0f, width = size * 0.5f;
        const Vector3 want[2] = {c.first, c.second};
        for (u32 k = 0; k < 2; ++k) {
            const Vector3& w = want[k];
            const f32 sx = w.x * width, sz = w.z * size;
            EXPECT_NEAR(q.vertexFloat(q.firstVertex + k, 0), 1.0f + sx, 1e-4f) << c.angle << " corner " << k;
            EXPECT_NEAR(q.vertexFloat(q.firstVertex + k, 4), 2.0f, 1e-4f) << c.angle << " corner " << k;
            EXPECT_NEAR(q.vertexFloat(q.firstVertex + k, 8), 3.0f + sz, 1e-4f) << c.angle << " corner " << k;
        }
    }
}

// A glow-only emitter ahead of the camera with a flash, its draw read through the screen record.
class FxEmitterGlows : public FxEmitters {
protected:
    void SetUp() override {
        FxEmitters::SetUp();
        if (HasFatalFailure()) return;
        // No particles are drawn for this kind, which leaves the flash as the thing to measure.
        desc_.kind = FXE_KIND_NONE;
        const Vector3 none = {0, 0, 0};
        fxGlowDescBegin(&g_glow, &none, 1.0f, 149, 0x7F7F7F7Fu, 0x7F7F7F00u, 20, 10, 1, 1);
        fxGlowDescSetFlash(1.0f, 0x10203040u, 0x01020340u);
        fxEmitterSetupSetGlow(&g_glow);
        flarePreload();
        flareLevelReset();
    }
    // The flash's red added by one draw of every emitter.
    static i32 flashed() {
        ScreenFx* fx = fxScreenGetCurrent();
        // The record accumulates, so one draw's share is the difference around it. Without a
        // screen record the result is 0, so the tests first assert that there is one.
        const i32 before = fx ? fx->word[8] : 0;
        draw();
        return fx ? fx->word[8] - before : 0;
    }
};

TEST_F(FxEmitterGlows, VisibilityIsMeasuredForTheFirst80MillisecondsThenHeld) {
    ASSERT_NE(fxScreenGetCurrent(), nullptr);
    FxEmitter* e = spawn();
    frames(1);
    struct Case {
        f32 age;
        i32 flash;      // nothing measured yet: the query answers 0
        u8 stored;
    };
    const Case cases[] = {{0.05f, 0, 0}, {0.079f, 0, 0}, {0.08f, 0x10, 127}, {0.5f, 0x10, 127}};
    for (const Case& c : cases) {
        // The stored value is put back to 127 for each case. Below 0.08 s the draw measures again
        // and overwrites it with the null device's 0. From 0.08 s on it is left alone and the
        // flash shows.
        e->glowVisible[0] = 127;
        e->age = c.age;
        EXPECT_EQ(flashed(), c.flash) << c.age;
        EXPECT_EQ(e->glowVisible[0], c.stored) << c.age;
    }
}

TEST_F(FxEmitterGlows, TheGlowKeepsAGuardBandOfTwiceTheScreen) {
    ASSERT_NE(fxScreenGetCurrent(), nullptr);
    struct Case {
        Vector3 at;   // w = z = 4
        bool drawn;
    };
    // With w = 4 the band reaches 8 on each side. An x of 6 is off the screen, whose edge is at 4,
    // yet still drawn, and -7.9 just fits. 8.5 and 9 are outside, and the last case has a negative
    // w.
    const Case cases[] = {
        {{0, 0, 4}, true}, {{6, 0, 4}, true}, {{0, -7.9f, 4}, true},   // within 2w
        {{8.5f, 0, 4}, false}, {{0, 9, 4}, false}, {{0, 0, -4}, false},
    };
    for (const Case& c : cases) {
        // An emitter left from the case before would add its own flash to the sum.
        fxEmitterPoolInit();
        FxEmitter* e = spawn(0, c.at);
        frames(1);
        e->glowVisible[0] = 127;
        e->age = 0.25f;
        EXPECT_EQ(flashed() != 0, c.drawn) << c.at.x << " " << c.at.y << " " << c.at.z;
    }
}

// Emitters in the kit's row of rooms, seen or not by the one player camera.
class FxEmitterRooms : public FxFixture {
protected:
    void SetUp() override {
        FxFixture::SetUp();
        if (HasFatalFailure()) return;
        fxEmitterInit();
        fxEmitterDescBegin(&g_desc, FXE_KIND_SPRITES, 0, 0, 1.0f, 0, 0, 0);
        fxEmitterDescSetSize(0.1f, 0, 0.1f, 0, 1, 0);
        fxEmitterSetupBegin(&g_setup, &g_desc, FXE_SHAPE_POINT, 0, 1.0f, 0, 0);
        // The camera is marked as in use and enabled, so that the room's visibility is what
        // decides whether an emitter is seen. Tests start with no room in view.
        cam->flags |= CAM_FLAG_IN_USE | CAM_FLAG_ENABLED;
        seen(false);
    }
    void seen(bool on) {
        // The whole table is cleared first, so room 1 is the one room that can be visible.
        std::memset(cam->roomVisible, 0, sizeof cam->roomVisible);
        cam->roomVisible[1] = on ? 1 : 0;
    }
    static constexpr Vector3 IN_ROOM_1 = {5, 1, 5};
};

TEST_F(FxEmitterRooms, AOneShotNoCameraSeesIsReleasedAtOnceAndTheSlotKept) {
    fxEmitterSetupSetRate(0, 0, 30, 0);
    FxEmitterSlot& slot = g_slot;
    slot = nullptr;
    const Vector3 at = IN_ROOM_1;
    // The spawn reports 0 although the pool has space: an unseen one-shot is given up at once, and
    // the caller's slot stays empty.
    EXPECT_EQ(fxEmitterSpawn(&slot, &g_setup, FXE_ONE_SHOT, &at, nullptr), 0);
    EXPECT_EQ(slot.get(), nullptr);
    EXPECT_EQ(fxEmitterActiveCount(), 0);
    ASSERT_EQ(fxEmitterSpawn(&slot, &g_setup, 0, &at, nullptr), 1) << "a persistent one waits to be seen";
    EXPECT_GT(slot->roomCount, 0);
    EXPECT_EQ(slot->visibleCameras, 0u);
    seen(true);
    fxEmitterFree(slot);
    // No update has run since the room became visible, so the spawn itself works out which cameras
    // see the emitter. The mask has one bit per camera index.
    ASSERT_EQ(fxEmitterSpawn(&slot, &g_setup, FXE_ONE_SHOT, &at, nullptr), 1);
    EXPECT_EQ(slot->visibleCameras, 1u << cam->index);
}

TEST_F(FxEmitterRooms, LeavingTheViewDrainsAndComingBackStartsTheCycleAgain) {
    fxEmitterSetupSetRate(10, 0, 60, 0);  // a particle a frame for 10 s
    const Vector3 at = IN_ROOM_1;
    ASSERT_EQ(fxEmitterSpawn(nullptr, &g_setup, 0, &at, nullptr), 1);
    FxEmitter* e = fxEmitterCurrent();
    seen(true);
    for (i32 i = 0; i < 10; ++i) fxEmitterUpdateAll(FRAME);
    EXPECT_EQ(e->state, FXE_EMITTING);
    const i32 before = e->count;
    // One particle a frame makes 10, but rounding in the carried fraction may hold the last one
    // back, hence 9.
    EXPECT_GE(before, 9);
    seen(false);
    for (i32 i = 0; i < 10; ++i) fxEmitterUpdateAll(FRAME);
    EXPECT_EQ(e->state, FXE_DRAINING);
    // The count can be compared exactly, because the test covers about a third of a second and the
    // particles live for one: none is born or lost.
    EXPECT_EQ(e->count, before) << "nothing born unseen";
    // A fraction is planted to show that the restart clears it. Carried over, it would make 1.75
    // with the frame's own particle, which still emits one but leaves 0.75 behind and fails the
    // last check.
    e->remainder = 0.75f;
    seen(true);
    fxEmitterUpdateAll(FRAME);
    EXPECT_EQ(e->state, FXE_EMITTING) << "restarted through state 2 in the same frame";
    EXPECT_EQ(e->count, before + 1);
    EXPECT_LT(e->remainder, 0.5f) << "the start clears the carried fraction";
}

}  // namespace
