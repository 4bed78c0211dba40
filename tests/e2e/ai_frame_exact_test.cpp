// The AI frame's quick readings against the plain queries they stand for, on the sample level
// run frame by frame: the leading track's flags, the blend test, the head height by the
// animation's kind, the steering hold and the steer test, over every loaded animation and over
// many frames of the level's people in varied states.
#include "boss/flow_fixture.h"
#include "e2e/sample_run.h"

#include "anim/anim.h"
#include "anim/animgroup.h"
#include "character/chrleadanim.h"
#include "character/chrrecord.h"
#include "enemy/aicore.h"
#include "hud/hudchr.h"
#include "model/obinstance.h"
#include "props/prop.h"
#include "world/pad.h"

#include <cstring>
#include <vector>

namespace {

class AiFrameExact : public FlowTest {
protected:
    void SetUp() override {
        FlowTest::SetUp();
        writeWholeSampleDataSet(".", "mkdata.out");
        ASSERT_FALSE(HasFatalFailure()) << TempDir::read("mkdata.out");
        startLevel(setupFor(10));
        runFrames(3);
    }
    static std::vector<PropRecord*> people() {
        std::vector<PropRecord*> out;
        for (i32 slot = 0; slot < chrRecordCount(); ++slot)
            if (PropRecord* o = chrRecords()[slot].obj.get(); o && o->model) out.push_back(o);
        return out;
    }
    static std::vector<i32> loadedAnims() {
        std::vector<i32> ids;
        for (i32 id = 0; id < ANIM_DATA_IDS; ++id)
            if (animGetData(id)) ids.push_back(id);
        return ids;
    }
};

// Every loaded animation as the first and as the blended-in track, with and without a blend:
// each of the 64 flag bits reads as animHasFlags reads it, the track as animCurrentTrack.
TEST_F(AiFrameExact, TheLeadingTrackReadsAsTheAnimationQueries) {
    const std::vector<i32> ids = loadedAnims();
    ASSERT_GT(ids.size(), 20u);
    i32 withFlags = 0, cases = 0;
    for (PropRecord* o : people()) {
        ModelInstance* in = o->model.get();
        const AnimTrack keptA = in->trackA, keptB = in->trackB;
        const f32 keptBlend = in->blendValue;
        for (size_t k = 0; k < ids.size(); ++k) {
            for (const f32 blend : {0.0f, 0.5f, 1.0f}) {
                in->trackA.animId = static_cast<u32>(ids[k]);
                in->trackB.animId = static_cast<u32>(ids[(k + 7) % ids.size()]);
                in->blendValue = blend;
                const u64 lead = chrLeadingAnimFlags(o);
                withFlags += lead != 0;
                for (i32 bit = 0; bit < 64; ++bit) {
                    const u32 lo = bit < 32 ? 1u << bit : 0, hi = bit >= 32 ? 1u << (bit - 32) : 0;
                    ASSERT_EQ((lead >> bit & 1) != 0, animHasFlags(o, lo, hi) != 0)
                        << "anim " << ids[k] << " bit " << bit << " blend " << blend;
                }
                ASSERT_EQ(&chrLeadingTrack(in), animCurrentTrack(o));
                ASSERT_EQ(chrAnimBlending(in), animIsBlending(in) != 0);
                ++cases;
            }
        }
        in->trackA = keptA, in->trackB = keptB, in->blendValue = keptBlend;
    }
    EXPECT_GT(withFlags, cases / 10);  // the sample animations carry flags to read
    EXPECT_EQ(chrAnimBlending(nullptr), animIsBlending(nullptr) != 0);
}

// Lying animations put the head at 0.3 above the feet, crouching ones at 0.8, the others leave
// the eye height: the same answer as asking animCurrentKindIs for kinds 2 and 1.
TEST_F(AiFrameExact, TheHeadHeightFollowsTheLeadingAnimationsKind) {
    const std::vector<i32> ids = loadedAnims();
    i32 lowered = 0;
    for (PropRecord* o : people()) {
        ChrRecord* chr = chrRecordOf(o);
        ModelInstance* in = o->model.get();
        const AnimTrack keptA = in->trackA, keptB = in->trackB;
        const f32 keptBlend = in->blendValue, keptHead = chr->headHeight;
        const u32 keptView = o->viewMask;
        o->viewMask = 0;  // no posed head bones to read: the height comes from the kind
        f32 plainEye = 0.0f;
        bool haveEye = false;
        for (i32 id : ids) {
            for (const f32 blend : {0.0f, 1.0f}) {
                in->trackA.animId = blend > 0.0f ? keptA.animId : static_cast<u32>(id);
                in->trackB.animId = blend > 0.0f ? static_cast<u32>(id) : keptB.animId;
                in->blendValue = blend;
                chrUpdateHeadPoint(o);
                const f32 up = chr->headPos[1] - o->position[1];
                if (animCurrentKindIs(o, 2)) {
                    EXPECT_EQ(chr->headPos[1], o->position[1] + 0.3f) << id;
                    ++lowered;
                } else if (animCurrentKindIs(o, 1)) {
                    EXPECT_EQ(chr->headPos[1], o->position[1] + 0.8f) << id;
                    ++lowered;
                } else if (!haveEye) {
                    plainEye = up, haveEye = true;
                } else {
                    EXPECT_EQ(up, plainEye) << id;
                }
            }
        }
        in->trackA = keptA, in->trackB = keptB, in->blendValue = keptBlend;
        o->viewMask = keptView;
        chr->headHeight = keptHead;
        chrUpdateHeadPoint(o);
    }
    EXPECT_GT(lowered, 0);
}

// The steering hold and the steer test against their plain readings (every query in the
// order the tests were first written), for each of the level's people over 240 frames and in
// states varied through the words each test reads.
bool plainPadAllowsHold(i32 n) {
    const PadRecord* pad = n >= 0 ? padGetByNumber(n) : nullptr;
    return !pad || !(pad->flags & 0x2);
}
bool plainMayHold(PropRecord* o, const ChrRecord* chr) {
    if (o->viewMask & 0xffff) return false;
    if (hudPointNearPlayer(o->position)) return false;
    if (chr->behaviour[0] & ((1u << 3) | (1u << 8))) return false;
    if ((chr->flags1 & (1u << 20)) || (chr->flags2 & (1u << 2)) || (chr->moveMode & CHR_MOVE_DYING)) return false;
    if (!plainPadAllowsHold(chr->curPad) || !plainPadAllowsHold(chr->nextPad)) return false;
    if (const PropRecord* under = static_cast<const PropRecord*>(chr->floorExtra.get()))
        if ((under->prevFrameFlags & 2) || (under->frameFlags & 2)) return false;
    return !animHasFlags(o, 0, 0x40000);
}
bool plainCanSteer(PropRecord* o, const ChrRecord* chr) {
    if (chr->flags2 & 0xc00) return true;
    return !(animIsPlayingGroup(o, 0) || (chr->flags2 & 0x200) || (chr->flags1 & 0x1000));
}

TEST_F(AiFrameExact, TheSteeringHoldAndSteerTestAnswerAsTheirPlainReadings) {
    struct Variation {
        u32 flags1Set, flags1Clear, flags2Set, flags2Clear, behaviourSet, view;
    };
    const Variation variations[] = {
        {0, 0, 0, 0, 0, 0},                    // as the frame left them
        {0, 1u << 20, 0, 0, 0, 0},             // not returning home
        {0, 1u << 20, 0, 0, 0, 1},             // seen in a view
        {0, 1u << 20, 0, 0, 1u << 3, 0},       // a held behaviour bit
        {0, 1u << 20, 1u << 2, 0, 0, 0},       // the second word's no-hold bit
        {0, 1u << 20 | 0x1000, 0, 0x200, 0, 0},  // free to steer
        {0x1000, 1u << 20, 0, 0, 0, 0},        // positioning
        {0, 1u << 20, 0x200, 0, 0, 0},         // busy
        {0, 1u << 20, 0x400, 0, 0, 0},         // steering asked for
    };
    i32 held = 0, free = 0, checks = 0;
    for (i32 frame = 0; frame < 240; ++frame) {
        runFrames(1);
        for (PropRecord* o : people()) {
            ChrRecord* chr = chrRecordOf(o);
            if (chrIsPlayer(chr)) continue;
            for (const Variation& v : variations) {
                const u32 f1 = chr->flags1, f2 = chr->flags2, f3 = chr->flags3, b0 = chr->behaviour[0],
                          view = o->viewMask;
                chr->flags1 = (chr->flags1 | v.flags1Set) & ~v.flags1Clear;
                chr->flags2 = (chr->flags2 | v.flags2Set) & ~v.flags2Clear;
                chr->behaviour[0] |= v.behaviourSet;
                o->viewMask = (o->viewMask & ~0xffffu) | v.view;
                const bool wantHold = plainMayHold(o, chr);
                chrUpdateSteeringHold(o);
                ASSERT_EQ((chr->flags3 & 1) != 0, wantHold) << "frame " << frame << " slot " << chr->slot;
                const bool wantSteer = plainCanSteer(o, chr);
                ASSERT_EQ(aiCanSteer(o) != 0, wantSteer) << "frame " << frame << " slot " << chr->slot;
                held += wantHold, free += wantSteer, ++checks;
                chr->flags1 = f1, chr->flags2 = f2, chr->flags3 = f3, chr->behaviour[0] = b0, o->viewMask = view;
            }
        }
    }
    // Both answers come out both ways.
    EXPECT_GT(held, 0);
    EXPECT_LT(held, checks);
    EXPECT_GT(free, 0);
    EXPECT_LT(free, checks);
}

}  // namespace
