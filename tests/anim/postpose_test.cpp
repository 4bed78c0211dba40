// The corrections of the pose after the bone pass: hidden parts, the head shake, the player's
// twist and tremble, the spine steadying of the upper-body layer, held models and the uniform
// scale of characters. A character of the 23-bone human skeleton with a real record, whose
// bone slot i is the kit figure's bone i.
#include "anim/animbones.h"
#include "anim/animgroup.h"
#include "anim/animlayers.h"
#include "anim/animtrig.h"
#include "anim/animplaytest.h"
#include "anim/lipsync.h"
#include "character/chrrecord.h"
#include "core/maths.h"
#include "model/obskeleton.h"
#include "player/player.h"
#include "props/body.h"

#include <algorithm>
#include <cmath>
#include <vector>

namespace {

constexpr f32 DEG = 0.017453292f;
// The named-bone walk stores part c's bone at this record word.
constexpr i32 WORD_OF_COUNTER[23] = {3, 4, 5, 6, 21, 8, 10, 14, 12, 7, 9, 13, 11, 16, 18, 20, 15, 17, 19, 23, 22, 24, 25};

PlayerRecord s_player;  // below 4 GiB: objects point at it

class PostPoseFixture : public AnimPlayFixture {
protected:
    void SetUp() override {
        AnimPlayFixture::SetUp();
        s_player = PlayerRecord{};
    }

    // A character with bone slot i at a matrix of its own (a turn about y by i degrees and a
    // translation), on the human skeleton with the figure's named bones and identity defaults.
    PropRecord* figure(i32 skeletonType = 21, u32 type = ANIM_OBJ_CHARACTER) {
        PropRecord* o = makeObject(type);
        ModelInstance* in = inst(o);
        auto* row = static_cast<BindPoseRow*>(memAlloc(sizeof(BindPoseRow), MEM_LEVEL));
        std::memset(row, 0, sizeof *row);
        row->skeletonType = skeletonType;
        in->skeletonRow = row;
        auto* s = static_cast<SkeletonRecord*>(memAlloc(sizeof(SkeletonRecord), MEM_LEVEL));
        std::memset(s, 0, sizeof *s);
        for (i32 c = 0; c < 23; ++c) s->namedBones[WORD_OF_COUNTER[c] - 3] = static_cast<u32>(c);
        auto* defaults = static_cast<Matrix4*>(memAlloc(23 * sizeof(Matrix4), MEM_LEVEL));
        mtxIdentityArray(defaults, 23);
        s->bindMatrices = defaults;
        in->skeleton = s;
        if (type == ANIM_OBJ_CHARACTER) {
            auto* c = static_cast<ChrRecord*>(memAlloc(sizeof(ChrRecord), MEM_LEVEL));
            std::memset(c, 0, sizeof *c);
            c->obj = o;
            c->modelScale = c->modelScale2 = 1.0f;
            o->ext = c;
        }
        for (i32 i = 0; i < 23; ++i) bones(o)[i] = boneAt(i);
        return o;
    }
    static Matrix4 boneAt(i32 i) {
        Matrix4 m;
        mtxTranslationRotY(&m, 0.1f * i, 0.2f, -0.05f * i, static_cast<f32>(i) * DEG);
        return m;
    }
    static ChrRecord* chr(PropRecord* o) { return static_cast<ChrRecord*>(o->ext.get()); }
    static void expectMatrix(const Matrix4& a, const Matrix4& b, const char* what, i32 slot) {
        for (i32 k = 0; k < 16; ++k) EXPECT_NEAR(a.m[k], b.m[k], 1e-5f) << what << " slot " << slot << " [" << k << "]";
    }
    static Matrix4 pre(const Matrix4& r, const Matrix4& m) {
        Matrix4 out;
        mtxMul(&out, &r, &m);
        return out;
    }
    static Matrix4 post(const Matrix4& m, const Matrix4& r) {
        Matrix4 out;
        mtxMul(&out, &m, &r);
        return out;
    }
};

TEST_F(PostPoseFixture, HiddenPartsShrinkOnlyTheirBones) {
    Matrix4 shrink;
    mtxScalingUniform(&shrink, 0.01f);
    struct Case {
        const char* what;
        i32 skeletonType;
        u32 type;
        u32 hidden;
        std::vector<i32> shrunk;  // slots
    };
    // Words 25, 22, 23, 11, 13 hold the figure's bones 22, 20, 19, 12 and 11.
    const Case cases[] = {
        {"none hidden", 21, ANIM_OBJ_CHARACTER, 0x0, {}},
        {"other bits", 21, ANIM_OBJ_CHARACTER, 0x3f | 0x800, {}},
        {"first and last", 21, ANIM_OBJ_CHARACTER, 0x40 | 0x400, {22, 11}},
        {"all five", 21, ANIM_OBJ_CHARACTER, 0x7c0, {22, 20, 19, 12, 11}},
        {"a body", 21, ANIM_OBJ_BODY, 0x80, {20}},
        // Nineteen named bones: the toes and the hand prop are not named.
        {"short skeleton", 0, ANIM_OBJ_CHARACTER, 0x7c0, {12, 11}},
        {"not human", 3, ANIM_OBJ_CHARACTER, 0x7c0, {}},
    };
    for (const Case& c : cases) {
        PropRecord* o = figure(c.skeletonType, c.type);
        if (c.type == ANIM_OBJ_BODY) {
            auto* body = static_cast<BodyRecord*>(memAlloc(sizeof(BodyRecord), MEM_LEVEL));
            std::memset(body, 0, sizeof *body);
            body->word13 = c.hidden;
            o->ext = body;
        } else {
            chr(o)->hiddenParts = c.hidden;
        }
        o->viewMask = 0;  // not seen: only the hidden parts apply
        animPostPose(inst(o), c.type == ANIM_OBJ_CHARACTER ? o : nullptr);
        for (i32 i = 0; i < 23; ++i) {
            const bool small = std::find(c.shrunk.begin(), c.shrunk.end(), i) != c.shrunk.end();
            expectMatrix(bones(o)[i], small ? pre(shrink, boneAt(i)) : boneAt(i), c.what, i);
        }
    }
}

TEST_F(PostPoseFixture, TheShakeDecaysPerTickAndTurnsTheHead) {
    PropRecord* o = figure();
    ChrRecord* c = chr(o);
    struct Case {
        i32 frames, ticksEach;
        bool above;
    };
    for (const Case& k : {Case{87, 1, true}, Case{88, 1, false}, Case{44, 2, false}, Case{50, 0, true}}) {
        c->shake[0] = 1.0f;
        c->shake[1] = 0.0f;
        gameTicks = k.ticksEach;
        gameTicksF = static_cast<f32>(k.ticksEach);
        for (i32 f = 0; f < k.frames; ++f) animShakeAdvance(c);
        EXPECT_EQ(c->shake[0] > 0.0001f, k.above) << k.frames << " x " << k.ticksEach;
        if (k.ticksEach == 0) {
            EXPECT_EQ(c->shake[0], 1.0f) << "a paused frame keeps it";
        }
        for (i32 p = 2; p < 5; ++p) {
            EXPECT_GE(c->shake[p], -3.1415927f);
            EXPECT_LT(c->shake[p], 3.1415927f);
        }
    }
    // One tick: the speed becomes 0.0015 and phase k moves by (10 + k) x 0.0015.
    c->shake[0] = 1.0f, c->shake[1] = 0.0f, c->shake[2] = c->shake[3] = c->shake[4] = 0.0f;
    gameTicks = 1, gameTicksF = 1.0f;
    animShakeAdvance(c);
    EXPECT_FLOAT_EQ(c->shake[0], 0.9f);
    EXPECT_FLOAT_EQ(c->shake[3], 11 * 0.0015f);
    // Applied: the head (slot 4) turns by the three sines of its phases.
    c->shake[0] = 0.5f;
    c->shake[2] = 3.1415927f / 2, c->shake[3] = 3.1415927f / 2, c->shake[4] = -3.1415927f / 2;
    animShakeApply(o);
    Matrix4 r;
    mtxRotationEuler(&r, 0.5f, 0.5f * 0.25f, -0.5f * 0.5f);
    expectMatrix(bones(o)[4], pre(r, boneAt(4)), "head", 4);
    expectMatrix(bones(o)[3], boneAt(3), "neck", 3);
    // Below the threshold nothing turns.
    c->shake[0] = 0.0001f;
    bones(o)[4] = boneAt(4);
    animShakeApply(o);
    expectMatrix(bones(o)[4], boneAt(4), "still", 4);
}

// The jaw and the shake of a seen, speaking character on its own instance, taken together in
// the pass after the pose, against the plain rotations with the library's sines and cosines:
// small turns, turns beyond a radian (the library's lanes), a closed mouth, no shake, and an
// animation that keeps the jaw.
TEST_F(PostPoseFixture, TheJawAndTheShakeTurnTheirBonesAsThePlainRotationsDo) {
    i32 count = 0;
    animLipSyncFromText("Guard: Stop right there!", &count, nullptr);
    void* keys = animLipSyncAlloc(&count);
    animLipSyncFromText("Guard: Stop right there!", &count, keys);
    struct Case {
        const char* what;
        f32 amplitude, phases[3], level, mouthScale;
        bool keepsJaw;
    };
    const Case cases[] = {
        {"small", 0.2f, {0.3f, -1.2f, 2.9f}, 0.8f, 0.5f, false},
        {"wide", 1.9f, {1.4f, -3.0f, 0.7f}, 0.8f, 4.0f, false},
        {"mouth shut", 0.5f, {-2.0f, 0.1f, 1.0f}, 0.0f, 0.5f, false},
        {"no shake", 0.00005f, {1.0f, 1.0f, 1.0f}, 0.8f, 0.5f, false},
        {"jaw kept", 0.2f, {0.3f, -1.2f, 2.9f}, 0.8f, 0.5f, true},
    };
    const u64 walkFlags = animGetFlags(ID_WALK);
    for (const Case& k : cases) {
        PropRecord* o = figure();
        ChrRecord* c = chr(o);
        o->viewMask = 1;
        c->shake[0] = k.amplitude;
        for (i32 p = 0; p < 3; ++p) c->shake[2 + p] = k.phases[p];
        c->speech.voice = -1;
        c->speech.timer = 1.0f;
        c->speech.level = k.level;
        c->speech.mouthScale = k.mouthScale;
        c->speech.syncKeys = keys;
        animSetFlags(ID_WALK, static_cast<u32>(walkFlags), static_cast<u32>(walkFlags >> 32) | (k.keepsJaw ? 1u << 8 : 0));
        animPlay(o, ID_WALK, 0.0f, 1.0f);
        const LipSyncKey* cursor = static_cast<const LipSyncKey*>(keys);
        const f32 jaw = k.keepsJaw ? 0.0f : animLipSyncEval(&cursor, k.level) * k.mouthScale;
        EXPECT_EQ(jaw != 0.0f, k.level > 0.0f && !k.keepsJaw) << k.what;
        animPostPose(inst(o), o);
        // The jaw is bone 21 (word 24), the head bone 4 (word 21).
        Matrix4 r;
        mtxRotationZ(&r, jaw);
        expectMatrix(bones(o)[21], jaw != 0.0f ? pre(r, boneAt(21)) : boneAt(21), k.what, 21);
        if (k.amplitude > 0.0001f) {
            const f32 a = k.amplitude;
            mtxRotationEuler(&r, std::sin(k.phases[0]) * a, std::sin(k.phases[1]) * a * 0.25f, std::sin(k.phases[2]) * a * 0.5f);
            expectMatrix(bones(o)[4], pre(r, boneAt(4)), k.what, 4);
        } else {
            expectMatrix(bones(o)[4], boneAt(4), k.what, 4);
        }
    }
    animSetFlags(ID_WALK, static_cast<u32>(walkFlags), static_cast<u32>(walkFlags >> 32));
}

TEST_F(PostPoseFixture, TheTwistEasesBackBySixteenPercentPerTick) {
    PropRecord* o = figure();
    o->ownerPlayer = &s_player;
    Matrix4 first, second, r;
    // Without a player record: identity.
    PropRecord* other = figure();
    animPlayerTwist(other, &first, &second);
    mtxIdentity(&r);
    expectMatrix(first, r, "first", 1);
    expectMatrix(second, r, "second", 2);
    // Telekinesis has ended: the stored twist and bend ease toward 0 once per elapsed tick.
    AnimPlayerPose* pose = animPlayerPose(&s_player);
    ASSERT_NE(pose, nullptr);
    for (i32 t : {2, 0}) {
        pose->twist = 1.0f, pose->bend = -0.2f;
        gameTicks = t, gameTicksF = static_cast<f32>(t);
        animPlayerTwist(o, &first, &second);
        const f32 keep = t == 2 ? 0.84f * 0.84f : 1.0f;
        EXPECT_NEAR(pose->twist, keep, 1e-6f) << t;
        mtxRotationEuler(&r, 0.3f * keep, -0.2f * keep, 0.0f);
        expectMatrix(first, r, "first", t);
        mtxRotationEuler(&r, 0.7f * keep, 0.0f, 0.0f);
        expectMatrix(second, r, "second", t);
    }
}

TEST_F(PostPoseFixture, ThePowersPoseTremblesTheHandSeventyFiveDegreesPerTick) {
    animGroupsNormalise();
    PropRecord* o = figure();
    o->ownerPlayer = &s_player;
    AnimPlayerPose* pose = animPlayerPose(&s_player);
    ASSERT_NE(pose, nullptr);
    ASSERT_GT(animGroupCount(50), 0);
    ModelInstance* in = inst(o);
    in->gunPose.masterFlags = 2;  // on
    in->gunPose.poseAnim = static_cast<u32>(animGroupEntry(50, 0));
    pose->tremble = 1.0f;
    gameTicks = 1, gameTicksF = 1.0f;
    animPostPose(in, o);
    // The level eases toward the target (none yet) and the phase moves on by 75 degrees.
    const f32 s = 0.89f;
    EXPECT_FLOAT_EQ(pose->tremble, s);
    EXPECT_FLOAT_EQ(pose->tremblePhase, 75.0f);
    const f32 c = std::cos(75.0f * DEG);
    Matrix4 r1, r2, r3;
    mtxRotationX(&r1, c * 5.0f * DEG * s);
    // Sway words 14 and 12: the figure's bones 7 (forearm) and 8 (hand).
    expectMatrix(bones(o)[7], pre(r1, boneAt(7)), "forearm", 7);
    mtxRotationX(&r2, -c * 5.0f * DEG * s);
    mtxRotationX(&r3, c * 8.0f * DEG * s);
    expectMatrix(bones(o)[8], pre(r3, post(boneAt(8), r2)), "hand", 8);
    // Four more ticks in one frame: 375 degrees wraps to 15.
    gameTicks = 4, gameTicksF = 4.0f;
    animPostPose(in, o);
    EXPECT_FLOAT_EQ(pose->tremblePhase, 15.0f);
    // Not in the powers poses: the hands keep still.
    in->gunPose.poseAnim = ID_STAND;
    ASSERT_FALSE(animIsInGroup(ID_STAND, 50));
    for (i32 i = 0; i < 23; ++i) bones(o)[i] = boneAt(i);
    animPostPose(in, o);
    expectMatrix(bones(o)[7], boneAt(7), "forearm", 7);
}

TEST_F(PostPoseFixture, TheUpperBodyLayerSteadiesTheSpineAgainstTheRoot) {
    struct Case {
        u32 mask1, mask2;
        f32 weight, crossfade;
        f32 share;  // of the steadying
    };
    const Case cases[] = {
        {0x2, 0x2, 1.0f, 0.3f, 1.0f}, {0x2, 0x0, 1.0f, 0.25f, 0.75f}, {0x0, 0x2, 1.0f, 0.25f, 0.25f},
        {0x2, 0x2, 0.5f, 0.0f, 0.5f}, {0x1, 0x4, 1.0f, 0.0f, 0.0f},
    };
    for (const Case& k : cases) {
        PropRecord* o = figure();
        ModelInstance* in = inst(o);
        in->overlay.state = 4;  // on
        in->overlay.mask1 = k.mask1, in->overlay.mask2 = k.mask2;
        in->overlay.weight = k.weight, in->overlay.crossfadeFraction = k.crossfade;
        // The root turns 90 degrees; the spine's own matrix turns 1 degree.
        mtxTranslationRotY(&bones(o)[0], 0, 1, 0, 90.0f * DEG);
        animPostPose(in, o);
        // S = spine x (root rotation transposed) x default root: the spine turned back by 90
        // degrees, or the share of it that the weight gives.
        Matrix4 want;
        mtxTranslationRotY(&want, 0, 0, 0, (1.0f - 90.0f * k.share) * DEG);
        Quaternion q, w;
        mtxToQuat(&q, &bones(o)[1]);
        mtxToQuat(&w, &want);
        EXPECT_NEAR(std::fabs(q.x * w.x + q.y * w.y + q.z * w.z + q.w * w.w), 1.0f, 1e-5f)
            << k.mask1 << " " << k.mask2 << " " << k.weight;
        if (k.share < 1.0f) {
            EXPECT_NEAR(bones(o)[1].m[12], 0.1f, 1e-6f) << "a slerp keeps the translation";
        }
    }
}

TEST_F(PostPoseFixture, UniformScaleAgainstTheModelsOwnScale) {
    struct Case {
        bool flag;
        f32 scale, own;
        f32 factor;
    };
    // A model without a scale of its own (0) is left alone rather than divided by zero.
    const Case cases[] = {{true, 0.5f, 1.0f, 0.5f}, {true, 1.0f, 2.0f, 0.5f}, {false, 0.5f, 1.0f, 1.0f},
                          {true, 0.5f, 0.0f, 1.0f}, {true, 0.5f, -1.0f, 1.0f}};
    for (const Case& k : cases) {
        PropRecord* o = figure();
        chr(o)->modelScale2 = k.own;
        if (k.flag) chrSetAnimScale(o, k.scale);
        EXPECT_EQ((chr(o)->flags1 & CHR_FLAGS1_UNIFORM_SCALE) != 0, k.flag);
        animUniformScale(o, k.scale);
        Matrix4 s;
        mtxScalingUniform(&s, k.factor);
        for (i32 i = 0; i < 23; ++i) expectMatrix(bones(o)[i], pre(s, boneAt(i)), "scaled", i);
        for (i32 f = 0; f < 16; ++f) EXPECT_FALSE(std::isnan(bones(o)[5].m[f]));
    }
    PropRecord* o = figure();
    chr(o)->modelScale2 = 1.2f;
    chrSetAnimScale(o, 0.5f);
    EXPECT_FLOAT_EQ(chr(o)->modelScale, 0.5f);
    chrResetAnimScale(o);
    EXPECT_EQ(chr(o)->flags1 & CHR_FLAGS1_UNIFORM_SCALE, 0u);
    EXPECT_FLOAT_EQ(chr(o)->modelScale, 1.2f);
}

TEST_F(PostPoseFixture, AHeldModelOfAPlayerBeyondTheCountIsLeftAlone) {
    PropRecord* o = makeObject(16, 4);
    Matrix4 m = boneAt(2);
    bones(o)[2] = m;
    for (i32 room : {252 + 3, 252 + 200, 251}) {
        o->room = room;
        o->def = 10;
        animPostPose(inst(o), nullptr);
        expectMatrix(bones(o)[2], m, "held", room);
    }
}

// The shake's and the jaw's sines and cosines: within a rounding of the library's over the
// quarter turn each way (the phases' sines over the half turn), and the library's own answers
// for angles beyond, and for what is not a number.
TEST(AnimTrig, SinesAndCosinesAreTheLibrarysWithinARounding) {
    f32 worstSin = 0.0f, worstCos = 0.0f, worstWide = 0.0f;
    for (i32 i = -4000; i <= 4000; i += 4) {
        f32 x[4], s[4], c[4], w[4], ws[4];
        for (i32 k = 0; k < 4; ++k) {
            x[k] = static_cast<f32>(i + k) * (1.5707964f / 4000.0f);
            w[k] = static_cast<f32>(i + k) * (3.1415927f / 4000.0f);
        }
        animtrig::sinCos4(x, s, c);
        animtrig::sin4(w, ws);
        for (i32 k = 0; k < 4; ++k) {
            worstSin = std::max(worstSin, std::fabs(s[k] - std::sin(x[k])));
            worstCos = std::max(worstCos, std::fabs(c[k] - std::cos(x[k])));
            worstWide = std::max(worstWide, std::fabs(ws[k] - std::sin(w[k])));
        }
    }
    EXPECT_LT(worstSin, 2.5e-7f);
    EXPECT_LT(worstCos, 2.5e-7f);
    EXPECT_LT(worstWide, 3.0e-7f);
    const f32 far[4] = {2.0f, -7.0f, 40.0f, std::nanf("")};
    f32 s[4], c[4], ws[4];
    animtrig::sinCos4(far, s, c);
    animtrig::sin4(far, ws);
    for (i32 k = 0; k < 3; ++k) {
        EXPECT_EQ(s[k], std::sin(far[k])) << far[k];
        EXPECT_EQ(c[k], std::cos(far[k])) << far[k];
    }
    EXPECT_EQ(ws[1], std::sin(far[1]));
    EXPECT_EQ(ws[2], std::sin(far[2]));
    EXPECT_TRUE(std::isnan(s[3]) && std::isnan(c[3]) && std::isnan(ws[3]));
}

}  // namespace
