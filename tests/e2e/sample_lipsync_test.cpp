// The sample level's guard hails the player who comes up to him, his subtitle shown under his
// name while his jaw follows the line's lip-sync curve, and he flinches from shots: a light one plays a front
// reaction, a second within two seconds none, a heavy one at once. Run headless on the null
// device with the whole sample data set.
#include "core/lang_fresh.h"
#include "boss/flow_fixture.h"
#include "e2e/sample_run.h"

#include "anim/animhitreact.h"
#include "anim/lipsync.h"
#include "camera/camera.h"
#include "character/chr.h"
#include "character/chrrecord.h"
#include "character/chrspeech.h"
#include "character/damage.h"
#include "core/lang.h"
#include "core/maths.h"
#include "core/time.h"
#include "datakit/figure.h"
#include "hud/hud.h"
#include "model/ob.h"
#include "model/obinstance.h"
#include "platform/win32_main.h"
#include "player/player.h"
#include "props/prop.h"
#include "sound/sounddefs.h"

#include <algorithm>
#include <array>
#include <vector>
#include <cmath>

namespace {

constexpr i32 GUARD_SLOT = 1;
constexpr i32 HAIL_TEXT = 1209;
// The body's own animations turn the jaw against the head by up to about a hundredth of a
// radian; the line turns it by up to a fifth.
constexpr f32 TURN_TOLERANCE = 0.02f;

std::vector<u32>& subtitles() {
    static std::vector<u32> s;
    return s;
}

class LipSyncSampleLevel : public FlowTest {
protected:
    void SetUp() override {
        FlowTest::SetUp();
        writeWholeSampleDataSet(".", "mkdata.out");
        ASSERT_FALSE(HasFatalFailure()) << TempDir::read("mkdata.out");
        winLanguage = 0;
        textLoadLanguageFresh();  // as the boot does: the lines' texts make their curves
    }
    void TearDown() override {
        chrSpeechSetSubtitleWatchForTests(nullptr);
        FlowTest::TearDown();
        winLanguage = -1;
    }
    // The jaw's turn about its own z against its rest in the head, from the posed bone matrices.
    static f32 jawTurn(const PropRecord* o) {
        const Matrix4* m = reinterpret_cast<const Matrix4*>(o->model->boneMatrices.get());
        Matrix4 head, local;
        mtxInverseAffine(&head, &m[datakit::FIGURE_HEAD_BONE]);
        mtxMul(&local, &m[datakit::FIGURE_JAW_BONE], &head);
        local.m[12] = local.m[13] = local.m[14] = 0.0f;
        const std::array<float, 4> r = datakit::figureRestRotation(datakit::FIGURE_JAW_BONE);
        const Quaternion q = {r[0], r[1], r[2], r[3]};
        Matrix4 rest, restInverse, turn;
        quatToMtx(&rest, &q);
        mtxInverseAffine(&restInverse, &rest);
        mtxMul(&turn, &local, &restInverse);
        Matrix4 unit;
        mtxRotationZ(&unit, 1.0f);  // which element carries the sine
        return unit.m[1] > 0 ? std::atan2(turn.m[1], turn.m[0]) : std::atan2(-turn.m[1], turn.m[0]);
    }
    // The height of the chin (the jaw part's centre) in the head's frame.
    static f32 chinHeight(const PropRecord* o) {
        const Matrix4* m = reinterpret_cast<const Matrix4*>(o->model->boneMatrices.get());
        const ModelPart* chin = obPart(o->model->model.get(), datakit::FIGURE_JAW_BONE);
        const f32* c = chin->centre;
        const Matrix4& j = m[datakit::FIGURE_JAW_BONE];
        const Vector3 world = {c[0] * j.m[0] + c[1] * j.m[4] + c[2] * j.m[8] + j.m[12],
                               c[0] * j.m[1] + c[1] * j.m[5] + c[2] * j.m[9] + j.m[13],
                               c[0] * j.m[2] + c[1] * j.m[6] + c[2] * j.m[10] + j.m[14]};
        Matrix4 head;
        mtxInverseAffine(&head, &m[datakit::FIGURE_HEAD_BONE]);
        return world.x * head.m[1] + world.y * head.m[5] + world.z * head.m[9] + head.m[13];
    }
};

TEST_F(LipSyncSampleLevel, TheGuardsJawFollowsHisLine) {
    startLevel(setupFor(10));
    runFrames(3);
    ChrRecord* guard = &chrRecords()[GUARD_SLOT];
    ASSERT_NE(guard->obj.get(), nullptr);
    void* keys = nullptr;
    EXPECT_EQ(soundLineLipSync(HAIL_TEXT, &keys), -2);
    ASSERT_NE(keys, nullptr) << "the line's keys were made with the level's sound list";
    EXPECT_TRUE(chrSpeechIsIdle(guard->obj.get()));

    // The player walks up to him: the line starts.
    PlayerRecord* player = playerGet(0);
    ASSERT_NE(player, nullptr);
    // The view's ears are the listener: this headless run's view stays where the level put it,
    // so it is brought along behind the player.
    CameraRecord* view = playerGetView(player);
    ASSERT_NE(view, nullptr);
    const Vector3 near = {guard->obj->position[0] + 1.5f, guard->obj->position[1], guard->obj->position[2] - 1.0f};
    playerSetPosition(player, &near, 1);
    view->position = {near.x + 1.0f, near.y + 1.6f, near.z - 1.0f};
    const f32 mouthScale = guard->speech.mouthScale;
    ASSERT_GT(mouthScale, 0.0f);
    subtitles().clear();
    chrSpeechSetSubtitleWatchForTests([](u32 text, u32, i32) { subtitles().push_back(text); });
    f32 widest = 0.0f, chinAtRest = chinHeight(guard->obj.get()), chinLowest = chinAtRest;
    i32 spoken = 0, posed = 0, followed = 0, captioned = 0;
    f32 worst = 0.0f;
    for (i32 frame = 0; frame < 600 && (spoken == 0 || !chrSpeechIsIdle(guard->obj.get())); ++frame) {
        const f32 before = guard->speech.level;
        runFrames(1);
        if (guard->speech.textId != HAIL_TEXT) continue;
        ++spoken;
        if (hudIsSubtitleShowing(false)) {
            ++captioned;
            EXPECT_STREQ(hudSubtitleSpeaker(), textGet(static_cast<i32>(guard->speech.nameTextId))) << "frame " << frame;
        }
        // A character no camera sees keeps last frame's bones.
        if (!(guard->obj->flags & PROP_FLAG_POSED)) continue;
        ++posed;
        const f32 after = guard->speech.level;
        // The pose used the level of the frame's start or end, whichever came first.
        const LipSyncKey* a = static_cast<const LipSyncKey*>(keys);
        const LipSyncKey* b = a;
        const f32 wantBefore = animLipSyncEval(&a, before) * mouthScale;
        const f32 wantAfter = animLipSyncEval(&b, after) * mouthScale;
        const f32 turn = jawTurn(guard->obj.get());
        const f32 miss = std::min(std::fabs(turn - wantBefore), std::fabs(turn - wantAfter));
        worst = std::max(worst, miss);
        EXPECT_LT(miss, TURN_TOLERANCE) << "frame " << frame << " level " << after << " turn " << turn << " want " << wantBefore << " / " << wantAfter;
        followed += miss < TURN_TOLERANCE;
        widest = std::max(widest, turn);
        chinLowest = std::min(chinLowest, chinHeight(guard->obj.get()));
    }
    EXPECT_GT(spoken, 200) << "the line lasts its text's time";
    EXPECT_EQ(subtitles(), std::vector<u32>{HAIL_TEXT}) << "shown once, for the whole line";
    EXPECT_EQ(captioned, spoken - 1) << "shown from the update after the line starts to its end";
    EXPECT_GT(posed, spoken / 2);
    EXPECT_EQ(followed, posed) << "worst " << worst;
    EXPECT_GT(widest, 0.25f * mouthScale) << "the mouth opens on the vowels";
    EXPECT_LT(chinLowest, chinAtRest - 0.01f) << "the open mouth drops the chin";
    EXPECT_TRUE(chrSpeechIsIdle(guard->obj.get()));
    runFrames(1);
    EXPECT_NEAR(jawTurn(guard->obj.get()), 0.0f, TURN_TOLERANCE) << "closed once the line is over";
    // He hails once; the subtitle fades out once he is done.
    runFrames(40);
    EXPECT_TRUE(chrSpeechIsIdle(guard->obj.get()));
    EXPECT_FALSE(hudIsSubtitleShowing(true));
    EXPECT_EQ(subtitles().size(), 1u);
}

TEST_F(LipSyncSampleLevel, ShotsFromTheFrontPlayTheGuardsReactions) {
    startLevel(setupFor(10));
    runFrames(130);  // more than two seconds of the level
    ChrRecord* guard = &chrRecords()[GUARD_SLOT];
    PropRecord* g = guard->obj.get();
    ASSERT_NE(g, nullptr);
    PropRecord* shooter = chrSpawn(0, 0, 0, 10.0f, 1.0f, 5.0f, 90.0f, -1, 0, 0, 0);
    ASSERT_NE(shooter, nullptr);
    static Vector3 facing;  // the hit's direction: along the guard's own facing, a front hit
    auto shoot = [&](i32 type) {
        Matrix4 m;
        mtxRotationY(&m, g->yaw * 0.017453292f);
        facing = {m.m[8], 0.0f, m.m[10]};
        DamageRecord shot;
        damageInit(&shot);
        shot.victim = g;
        shot.attacker = shot.source = shooter;
        shot.projType = shot.originType = 1;
        shot.damageType = type;
        shot.amount = 0.01f;
        shot.hitZone = 5;
        shot.hitNormal = &facing;
        damageApply(&shot);
        EXPECT_GT(chrGetHealth(g), 0.0f);
    };
    shoot(3);
    const u32 first = g->model->trackA.animId;
    EXPECT_TRUE(first == 595 || first == 600) << first;
    EXPECT_EQ(guard->lastReactionTick, static_cast<i32>(gameLevelTicks));
    const i32 stamped = guard->lastReactionTick;

    runFrames(60);
    const u32 playing = g->model->trackA.animId, blending = g->model->trackB.animId;
    shoot(3);
    EXPECT_EQ(guard->lastReactionTick, stamped) << "a light hit within two seconds";
    EXPECT_EQ(g->model->trackA.animId, playing);
    EXPECT_EQ(g->model->trackB.animId, blending);

    shoot(1);
    EXPECT_EQ(g->model->trackA.animId, 454u) << "a heavy hit on a ranged fighter";
    EXPECT_EQ(guard->lastReactionTick, static_cast<i32>(gameLevelTicks));
}

}  // namespace
