// The upper-body layer: its fade states tick by tick, reversals, starts and crossfades, the
// per-bone blend and its masks, refusals, queries, and ids that stop being loaded.
#include "anim/overlay.h"
#include "animlayertest.h"

#include <gtest/gtest.h>

#include <cmath>

namespace {
constexpr i32 ID_IDLE_A = 550, ID_IDLE_B = 551;  // looping and one-shot idles
constexpr u32 UPPER = 0x1ffc;
}  // namespace

class AnimOverlay : public AnimLayerFixture {
protected:
    PropRecord* walker() {
        PropRecord* o = makeObject();
        EXPECT_EQ(animPlay(o, ID_WALK, 0.0f, 1.0f), 1);
        return o;
    }
    // Ticks until the state is `state`; the tick count, or -1 within `limit`.
    static i32 ticksUntil(PropRecord* o, u32 state, i32 limit) {
        for (i32 t = 1; t <= limit; ++t) {
            animUpdateHook(o);
            if (inst(o)->overlay.state == state) return t;
        }
        return -1;
    }
};

TEST(AnimOverlayMask, BoneMasksByAnimation) {
    animGroupsNormalise();
    struct Case { i32 id; u32 mask; };
    const Case cases[] = {{288, 0x1fe6}, {427, 0x1ffe}, {652, 0x1ffe}, {966, 0x1ffe}, {468, 0x1fe0}, {1275, 0x1fe0},
                          {491, 0x1ff8}, {577, 0x1ffc}, {578, 0}, {582, 0x1ffc}, {1268, 0x1e0}, {1304, 0x1e00},
                          {647, 0x1ffe}, {385, 0x1ffe}, {300, 0}, {0, 0}};
    for (const Case& c : cases) EXPECT_EQ(animOverlayBoneMask(c.id), c.mask) << c.id;
}

// A one-shot overlay of 120 frames with end lead 0.5: stored negated, it fades out from 0.5 s
// before its end and is off when the fade is over; with option bit 0 the fade starts after
// the end.
TEST_F(AnimOverlay, EndLeadBeforeAndAfterTheEnd) {
    const f32 duration = animGetData(ID_RELOAD)->duration;
    struct Case { u32 options; f32 fadeFrom; };
    const Case cases[] = {{0, duration - 0.5f}, {OVERLAY_LEAD_AFTER_END, duration}};
    for (const Case& c : cases) {
        PropRecord* o = walker();
        ASSERT_EQ(animPlayOverlay(inst(o), ID_RELOAD, UPPER, 0.0f, 0.5f, 1.0f, c.options), 1);
        EXPECT_EQ(inst(o)->overlay.state, OVERLAY_ON);
        EXPECT_FLOAT_EQ(inst(o)->overlay.endLead, c.options ? 0.5f : -0.5f);
        const i32 fadeAt = ticksUntil(o, OVERLAY_FADING_OUT, 200);
        const i32 expected = static_cast<i32>(std::ceil(c.fadeFrom * 60.0f));
        EXPECT_NEAR(fadeAt, expected, 1) << c.options;
        const i32 offAfter = ticksUntil(o, OVERLAY_OFF, 60);
        EXPECT_NEAR(offAfter, 30, 1) << c.options;  // the fade's first tick was counted with it
        EXPECT_EQ(inst(o)->overlay.first.animId, 0u);
        EXPECT_EQ(inst(o)->overlay.mask1, 0u);
        EXPECT_EQ(inst(o)->overlay.weight, 0.0f);
    }
}

TEST_F(AnimOverlay, FadeReversalKeepsTheWeight) {
    PropRecord* o = walker();
    OverlayLayer& l = inst(o)->overlay;
    ASSERT_EQ(animPlayOverlay(inst(o), ID_IDLE_A, UPPER, 1.0f, 0.0f, 1.0f, 0), 1);
    EXPECT_EQ(l.state, OVERLAY_FADING_IN);
    ticks(o, 15);
    EXPECT_NEAR(l.weight, 0.25f, 1e-5f);
    animSetOverlayBlend(inst(o), OVERLAY_FADING_OUT, 1.0f);
    EXPECT_EQ(l.state, OVERLAY_FADING_OUT);
    EXPECT_NEAR(l.fadeElapsed, 0.75f, 1e-5f);
    ticks(o, 1);
    EXPECT_NEAR(l.weight, 0.25f - 1.0f / 60.0f, 1e-5f);
    // And back in over 2 s: the weight goes on from where it is.
    const f32 w = l.weight;
    animSetOverlayBlend(inst(o), OVERLAY_ON, 2.0f);
    EXPECT_EQ(l.state, OVERLAY_FADING_IN);
    EXPECT_NEAR(l.fadeElapsed / l.fadeDuration, w, 1e-5f);
    // Near-zero fades: 1e-05 s counts as a time, less does not.
    animSetOverlayBlend(inst(o), OVERLAY_ON, 0.5e-05f);
    EXPECT_EQ(l.state, OVERLAY_ON);
    EXPECT_EQ(l.weight, 1.0f);
    animSetOverlayBlend(inst(o), OVERLAY_FADING_OUT, 2e-05f);
    EXPECT_EQ(l.state, OVERLAY_FADING_OUT);
    animSetOverlayBlend(inst(o), OVERLAY_FADING_OUT, 0.0f);
    EXPECT_EQ(l.state, OVERLAY_OFF);
    EXPECT_EQ(l.first.animId, 0u);
}

TEST_F(AnimOverlay, StartsReplaceOrCrossfade) {
    PropRecord* o = walker();
    OverlayLayer& l = inst(o)->overlay;
    ASSERT_EQ(animPlayOverlay(inst(o), ID_IDLE_A, UPPER, 0.0f, 0.0f, 1.0f, 0), 1);
    ticks(o, 3);
    // Blend 0 (below 0.0001) replaces the first track at once.
    ASSERT_EQ(animPlayOverlay(inst(o), ID_IDLE_B, 0x1fe0, 0.00005f, 0.0f, 1.5f, 0), 1);
    EXPECT_EQ(l.first.animId, static_cast<u32>(ID_IDLE_B));
    EXPECT_EQ(l.first.time, 0.0f);
    EXPECT_EQ(l.first.speed, 1.5f);
    EXPECT_EQ(l.mask1, 0x1fe0u);
    EXPECT_EQ(l.second.animId, 0u);
    EXPECT_EQ(animOverlayActiveMask(inst(o)), 0x1fe0u);
    // A blend crossfades on the second track and promotes it at the end.
    ASSERT_EQ(animPlayOverlay(inst(o), ID_IDLE_A, UPPER, 0.2f, 0.0f, 1.0f, 0), 1);
    EXPECT_EQ(l.second.animId, static_cast<u32>(ID_IDLE_A));
    EXPECT_EQ(l.mask2, UPPER);
    EXPECT_EQ(animOverlayIsCrossfading(inst(o)), 1);
    EXPECT_EQ(animOverlayIsCurrent(inst(o), ID_IDLE_B), 1);   // being left
    EXPECT_EQ(animOverlayIsCurrent(inst(o), ID_IDLE_A), 0);
    EXPECT_EQ(animOverlayCurrentIs(o, ID_IDLE_A), 1);
    EXPECT_EQ(animOverlayActiveMask(inst(o)), 0x1fe0u & UPPER);
    ticks(o, 6);
    EXPECT_NEAR(l.crossfadeFraction, 0.5f, 1e-4f);
    ticks(o, 6);
    EXPECT_EQ(l.first.animId, static_cast<u32>(ID_IDLE_A));
    EXPECT_EQ(l.second.animId, 0u);
    EXPECT_EQ(l.mask1, UPPER);
    EXPECT_EQ(l.crossfadeFraction, 0.0f);
    // Option bit 1 takes |end lead| as the blend.
    l.endLead = -0.3f;
    ASSERT_EQ(animPlayOverlay(inst(o), ID_IDLE_B, UPPER, 0.0f, 0.0f, 1.0f, OVERLAY_BLEND_FROM_LEAD), 1);
    EXPECT_FLOAT_EQ(l.crossfadeDuration, 0.3f);
}

TEST_F(AnimOverlay, TakesOverARunningBodyBlend) {
    PropRecord* o = walker();
    ASSERT_EQ(animPlay(o, ID_STAND, 0.5f, 1.0f), 1);
    ticks(o, 6);
    const f32 left = inst(o)->blendValue - inst(o)->blendElapsed;
    ASSERT_EQ(animPlayOverlay(inst(o), ID_RELOAD, UPPER, 1.0f, 0.0f, 1.0f, OVERLAY_FROM_BODY_BLEND), 1);
    const OverlayLayer& l = inst(o)->overlay;
    EXPECT_EQ(l.state, OVERLAY_ON);
    EXPECT_EQ(l.first.animId, static_cast<u32>(ID_WALK));
    EXPECT_EQ(l.first.time, inst(o)->trackA.time);
    EXPECT_EQ(l.second.animId, static_cast<u32>(ID_RELOAD));
    EXPECT_FLOAT_EQ(l.crossfadeDuration, left);
}

TEST_F(AnimOverlay, RefusalsAndTheBitThreeHold) {
    PropRecord* o = walker();
    ModelInstance* in = inst(o);
    EXPECT_EQ(animPlayOverlay(in, ID_IDLE_A, 0, 0.0f, 0.0f, 1.0f, 0), 0);
    EXPECT_EQ(animPlayOverlay(in, 0, UPPER, 0.0f, 0.0f, 1.0f, 0), 0);
    EXPECT_EQ(animPlayOverlay(in, 583, UPPER, 0.0f, 0.0f, 1.0f, 0), 0);  // not loaded
    EXPECT_EQ(in->overlay.state, OVERLAY_OFF);
    const u64 f = animGetFlags(ID_IDLE_B);
    animSetFlags(ID_IDLE_B, static_cast<u32>(f) | 0x8, static_cast<u32>(f >> 32));
    ASSERT_EQ(animPlayOverlay(in, ID_IDLE_B, UPPER, 0.0f, 0.0f, 1.0f, 0), 1);
    EXPECT_EQ(animOverlayCurrentHasFlags(o, 0x8, 0), 1);
    EXPECT_EQ(animPlayOverlay(in, ID_IDLE_A, UPPER, 0.0f, 0.0f, 1.0f, 0), 0);
    const u64 a = animGetFlags(ID_IDLE_A);
    animSetFlags(ID_IDLE_A, static_cast<u32>(a) | (1u << 24), static_cast<u32>(a >> 32));
    EXPECT_EQ(animPlayOverlay(in, ID_IDLE_A, UPPER, 0.0f, 0.0f, 1.0f, 0), 1);
    EXPECT_EQ(animOverlayIsPlaying(o, ID_IDLE_A), 1);
    EXPECT_EQ(animOverlayHasFlags(o, 1u << 24, 0), 1);
    EXPECT_EQ(animOverlayIsPlayingGroup(o, 12), 1);
    EXPECT_EQ(animOverlayIsPlayingGroup(o, 0), 0);
    animOverlaySetSpeed(in, 0.5f);
    EXPECT_EQ(animOverlayGetSpeed(in), 0.5f);
}

TEST_F(AnimOverlay, StopAndDrop) {
    PropRecord* o = walker();
    ModelInstance* in = inst(o);
    ASSERT_EQ(animPlayOverlay(in, ID_IDLE_A, UPPER, 0.0f, 0.0f, 1.0f, 0), 1);
    animOverlayStop(in, ID_IDLE_B, 0.5f);  // not on the layer
    EXPECT_EQ(in->overlay.state, OVERLAY_ON);
    animOverlayStop(in, ID_IDLE_A, 0.5f);
    EXPECT_EQ(in->overlay.state, OVERLAY_FADING_OUT);
    animOverlayStop(in, ID_IDLE_A, 0.1f);  // already leaving it: the fade keeps its time
    EXPECT_EQ(in->overlay.fadeDuration, 0.5f);

    ASSERT_EQ(animPlayOverlay(in, ID_IDLE_B, 0x1fe0, 0.5f, 0.0f, 1.0f, 0), 1);
    animOverlayDrop(in, ID_IDLE_B);   // from the second track
    EXPECT_EQ(in->overlay.second.animId, 0u);
    EXPECT_EQ(in->overlay.mask2, 0u);
    EXPECT_EQ(in->overlay.crossfadeDuration, 0.0f);
    ASSERT_EQ(animPlayOverlay(in, ID_IDLE_B, 0x1fe0, 0.5f, 0.0f, 1.0f, 0), 1);
    animOverlayDrop(in, ID_IDLE_A);   // from the first: the second moves up
    EXPECT_EQ(in->overlay.first.animId, static_cast<u32>(ID_IDLE_B));
    EXPECT_EQ(in->overlay.mask1, 0x1fe0u);
    animOverlayDrop(in, ID_IDLE_B);   // the last one: off at once
    EXPECT_EQ(in->overlay.state, OVERLAY_OFF);
    animOverlayReset(in);
    EXPECT_EQ(in->overlay.state, OVERLAY_OFF);
}

// Weight 1 on the upper body: covered bones take the overlay's rotation, the legs keep the
// walk's, positions stay the body's. Bones from 32 on lie outside every mask.
TEST_F(AnimOverlay, OnlyMaskedBonesTurnAndOnlyTheirRotation) {
    PropRecord* plain = walker();
    PropRecord* layered = walker();
    ASSERT_EQ(animPlayOverlay(inst(layered), ID_RELOAD, UPPER, 0.0f, 0.0f, 1.0f, OVERLAY_LEAD_AFTER_END), 1);
    ticks(plain, 40);
    ticks(layered, 40);
    for (i32 b = 0; b < datakit::FIGURE_BONES; ++b) {
        const Matrix4& p = bones(plain)[b];
        const Matrix4& l = bones(layered)[b];
        for (i32 k = 12; k < 15; ++k) EXPECT_EQ(p.m[k], l.m[k]) << b;
        bool same = true;
        for (i32 k = 0; k < 12; ++k) same = same && p.m[k] == l.m[k];
        const bool turned = b == 3 || b == 5 || b == 6 || b == 9 || b == 10;  // the reload moves these
        if (!(UPPER >> b & 1)) {
            EXPECT_TRUE(same) << b;
        }
        if (turned) {
            EXPECT_FALSE(same) << b;
        }
    }
    OverlayLayer& o = inst(layered)->overlay;
    o.mask1 = 0xffffffffu;
    Quaternion q = {0.1f, 0.2f, 0.3f, 0.927362f};
    const Quaternion before = q;
    animOverlayApply(inst(layered), &q, 33);
    EXPECT_EQ(std::memcmp(&q, &before, sizeof q), 0);
}

// An overlay whose animation stops being loaded (its list unloaded, a restart dropping it)
// switches the layer off instead of sampling a missing record.
TEST_F(AnimOverlay, UnloadedIdsSwitchTheLayerOff) {
    PropRecord* o = walker();
    ASSERT_EQ(animPlayOverlay(inst(o), ID_IDLE_A, UPPER, 0.0f, 0.0f, 1.0f, 0), 1);
    ASSERT_EQ(animPlayOverlay(inst(o), ID_IDLE_B, UPPER, 0.5f, 0.0f, 1.0f, 0), 1);
    animSetData(ID_IDLE_B, nullptr);
    ticks(o, 1);
    EXPECT_EQ(inst(o)->overlay.state, OVERLAY_ON);
    EXPECT_EQ(inst(o)->overlay.second.animId, 0u);
    animSetData(ID_IDLE_A, nullptr);
    ticks(o, 1);
    EXPECT_EQ(inst(o)->overlay.state, OVERLAY_OFF);
    EXPECT_EQ(inst(o)->overlay.first.animId, 0u);
}
