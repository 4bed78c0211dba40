// The sample level's people, run frame by frame on the null device with the whole sample
// data set: two start at their pads in the two skins of body 0 and a third at a place of its
// own, all three on "stand_j" and animating, and the cameras keep out of them.
#include "boss/flow_fixture.h"
#include "e2e/sample_run.h"

#include "camera/camplayer.h"
#include "character/chrpassage.h"
#include "character/chrrecord.h"
#include "character/chrwalk.h"
#include "core/mathutil.h"
#include "enemy/aicore.h"
#include "enemy/aihelpers.h"
#include "enemy/aiwall.h"
#include "lv/lvdesc.h"
#include "lv/lvservices.h"
#include "host/null/null_output.h"
#include "model/obinstance.h"
#include "props/door.h"
#include "props/prop.h"
#include "world/edges.h"
#include "world/pad.h"

#include "mkdata/sample_mission.h"

#include <cmath>
#include <cstring>

namespace {

class ChrSampleLevel : public FlowTest {
protected:
    void SetUp() override {
        FlowTest::SetUp();
        writeWholeSampleDataSet(".", "mkdata.out");
        ASSERT_FALSE(HasFatalFailure()) << TempDir::read("mkdata.out");
    }
};

TEST_F(ChrSampleLevel, ThreePeopleStandAndAnimateOnLevelTen) {
    startLevel(setupFor(10));
    runFrames(3);  // before the two of the definitions set off for their guard pads
    // The player first, the six active ones of the definitions, the stander (the lookout of
    // the fifth waits dormant, off the list).
    ASSERT_EQ(aiActiveCount(), 8);
    struct Want {
        i32 slot;
        i32 padId;  // -1: the stander by the steps
        u32 skinMask;
    };
    // The watchman takes the next free slot; the stander's follows every definition's, the hall's
    // relief and the alarm wave's guard (not yet made) included.
    const Want wants[] = {{1, 1003, 1u}, {2, 1007, 2u}, {3, 1012, 1u}, {4, 1014, 2u},
                          {5, 1018, 2u}, {7, 1015, 2u}, {10, -1, 2u}};
    for (const Want& w : wants) {
        const ChrRecord* chr = &chrRecords()[w.slot];
        const PropRecord* o = chr->obj.get();
        ASSERT_NE(o, nullptr) << w.slot;
        EXPECT_EQ(chrRecordOf(o), chr);
        EXPECT_EQ(chr->body, 0);
        if (w.padId != -1) {
            const PadRecord* pad = padFindById(w.padId);
            ASSERT_NE(pad, nullptr);
            EXPECT_EQ(chr->spawnPad, padGetNumber(pad)) << w.slot;
            EXPECT_NEAR(o->position[0], pad->x, 0.05f) << w.slot;
            EXPECT_NEAR(o->position[2], pad->z, 0.05f) << w.slot;
        } else {
            EXPECT_EQ(chr->spawnPad, -1);
            EXPECT_FLOAT_EQ(o->position[0], 15.0f);
            EXPECT_GE(chr->curPad, 0) << "the nearest pad was found";
        }
        const ModelInstance* in = o->model.get();
        ASSERT_NE(in, nullptr);
        EXPECT_EQ(in->partMask, w.skinMask) << w.slot;
        EXPECT_EQ(in->trackA.animId, 54u) << w.slot;
        EXPECT_GT(in->trackA.time, 0.0f) << "the standing cycle plays";
        EXPECT_NE(in->boneMatrices.get(), nullptr);
    }
    i32 count = 0, players = 0;
    const CamCharacter* list = camCharacters(&count, &players);
    ASSERT_EQ(count, 8);
    EXPECT_EQ(players, 1);
    EXPECT_TRUE(list[0].player);
    bool stander = false;
    for (i32 i = 0; i < count; ++i) {
        EXPECT_FLOAT_EQ(list[i].height, 1.8f);
        stander |= list[i].foot.x == 15.0f && list[i].foot.z == 6.5f;
    }
    EXPECT_TRUE(stander);
}

// Two people at opposite ends of the level walk home to the other's end: across the zones and
// through the narrow passage at the door (x = 30), one way at a time: one waits at its side
// while the other crosses, then goes through.
TEST_F(ChrSampleLevel, TwoPeopleRouteAcrossTheZonesThroughThePassageInTurn) {
    startLevel(setupFor(10));
    nullOutputRecord(0);  // a long run: the draws are not looked at
    runFrames(5);
    ChrRecord* east = &chrRecords()[1];  // at 1003, zone 0
    ChrRecord* west = &chrRecords()[2];
    const i32 p1003 = padFindIndexById(1003), p1009 = padFindIndexById(1009);
    ASSERT_NE(chrTeleportToPad(west->obj.get(), p1009, nullptr, 270.0f, 0), nullptr);
    struct Walker {
        ChrRecord* chr;
        i32 home;
        i32 waitedFrames = 0, arrivedAt = -1;
        f32 minX = 1e9f, maxX = -1e9f;
    };
    // The population count is the AI core's to keep once its spawning hand-over is built; the
    // level's three people are its AI slots.
    aiSetSlotCount(3);
    Walker walkers[] = {{east, p1009}, {west, p1003}};
    auto sendHome = [](Walker& w) {
        w.chr->homePad = w.home;
        w.chr->homeValid = 0;
        w.chr->step = 0;
        aiSetBehaviourBit(w.chr, AIB_RETURN);
    };
    // West, close to the passage, sets off once east has crossed into its zone, so that both
    // come to the passage at about the same time. Until then it stays at the pad it was put on
    // instead of walking on to its guard pad by the passage.
    Walker stay = {west, p1009};
    sendHome(stay);
    sendHome(walkers[0]);
    bool westGoes = false;
    const PadLink* narrow = padFindLink(padFindIndexById(1007), padFindIndexById(1008));
    ASSERT_NE(narrow, nullptr);
    i32 bothInside = 0;
    for (i32 frame = 0; frame < 3000; ++frame) {
        runFrames(1);
        if (!westGoes && east->obj->position[0] > 22.0f) {
            sendHome(walkers[1]);
            westGoes = true;
        }
        i32 inside = 0;
        for (Walker& w : walkers) {
            const f32 x = w.chr->obj->position[0];
            w.minX = std::fmin(w.minX, x), w.maxX = std::fmax(w.maxX, x);
            if (w.chr->flags1 & 0x2000) ++w.waitedFrames;
            const i32 a = narrow->padA, b = narrow->padB, c = w.chr->curPad, n = w.chr->nextPad;
            if (((c == a && n == b) || (c == b && n == a)) && !(w.chr->flags1 & 0x2000)) ++inside;
            if (w.arrivedAt < 0 && w.chr->curPad == w.home) w.arrivedAt = frame;
        }
        if (inside == 2) ++bothInside;
        if (walkers[0].arrivedAt >= 0 && walkers[1].arrivedAt >= 0) break;
    }
    for (const Walker& w : walkers) {
        EXPECT_GE(w.arrivedAt, 0) << "slot " << w.chr->slot << " reached pad " << padGetIdByNumber(w.chr->curPad);
        const PadRecord* home = padGetByNumber(w.home);
        EXPECT_LT(std::hypot(w.chr->obj->position[0] - home->x, w.chr->obj->position[2] - home->z), 1.0f);
    }
    EXPECT_LT(walkers[0].minX, 13.0f);
    EXPECT_GT(walkers[0].maxX, 36.0f) << "east crossed into the far zone";
    EXPECT_LT(walkers[1].minX, 13.0f) << "west crossed into the near zone";
    EXPECT_GT(walkers[0].waitedFrames + walkers[1].waitedFrames, 0) << "one waited for the other";
    EXPECT_TRUE(walkers[0].waitedFrames == 0 || walkers[1].waitedFrames == 0) << "only one waited";
    EXPECT_EQ(bothInside, 0) << "never both crossing the passage at once";
    EXPECT_NE(chrPassageForLink(const_cast<PadLink*>(narrow)), nullptr);
    nullOutputRecord(NULL_RECORD_ALL);
}

// A person that has fallen out of the level (far below every room) is put back on its pad the
// next time the AI core's rotating slot comes round to it.
TEST_F(ChrSampleLevel, APersonOutsideTheLevelIsPutBackOnItsPad) {
    startLevel(setupFor(10));
    nullOutputRecord(0);
    runFrames(3);
    ChrRecord* chr = &chrRecords()[1];
    PropRecord* o = chr->obj.get();
    ASSERT_NE(o, nullptr);
    ASSERT_GE(chr->curPad, 0);
    const PadRecord* pad = padGetByNumber(chr->curPad);
    ASSERT_NE(pad, nullptr);
    o->position[0] = pad->x + 3.0f;
    o->position[1] = pad->y - 60.0f;
    o->position[2] = pad->z + 3.0f;
    bool back = false;
    for (i32 frame = 0; frame < 200 && !back; ++frame) {
        runFrames(1);
        back = o->position[1] > pad->y - 1.0f;
    }
    ASSERT_TRUE(back) << "still at " << o->position[1];
    EXPECT_NEAR(o->position[0], pad->x, 0.1f);
    EXPECT_NEAR(o->position[2], pad->z, 0.1f);
    EXPECT_NEAR(o->position[1], pad->y, 0.7f);
    EXPECT_GT(o->room, 0) << "in a room again";
}

TEST_F(ChrSampleLevel, ThePeopleOfTheFirstRoomsHaveTheStoreDoorAsTheirZonesDoor) {
    startLevel(setupFor(10));
    runFrames(3);
    constexpr i32 STORE_DOOR = 'S' | 'T' << 8 | 'R' << 16 | '1' << 24;
    i32 inFirstRooms = 0, elsewhere = 0;
    for (i32 slot = 1; slot < 6; ++slot) {
        const ChrRecord* chr = &chrRecords()[slot];
        SCOPED_TRACE(slot);
        ASSERT_GE(chr->curPad, 0);
        const ChrZoneDoorRow* row = chrZoneDoorRow(chr);
        if (padGetZone(padGetByNumber(chr->curPad)) == 0) {
            ++inFirstRooms;
            ASSERT_NE(row, nullptr);
            EXPECT_EQ(row->doorId, STORE_DOOR);
            EXPECT_NE(doorGetPropById(static_cast<u32>(row->doorId)), nullptr);
            const i32 anySwitch = 7;
            EXPECT_EQ(chrZoneDoorHasSwitch(chr, &anySwitch), 0) << "no switch serves the store door";
        } else {
            ++elsewhere;
            EXPECT_EQ(row, nullptr);
        }
    }
    EXPECT_GT(inFirstRooms, 0);
    EXPECT_GT(elsewhere, 0);
}

// ---- Ladders -------------------------------------------------------------------------------------

// The record of the level's definition with that tag, once spawned.
ChrRecord* spawnedWithTag(u32 tag) {
    for (i32 slot = 0; slot < chrRecordCount(); ++slot) {
        ChrRecord* chr = &chrRecords()[slot];
        const ChrSpawnDef* def = static_cast<const ChrSpawnDef*>(chr->def.get());
        if (chr->obj && def && def->w[0] == tag) return chr;
    }
    return nullptr;
}

constexpr u32 TAG_WATCHMAN = mkdata::SAMPLE_TAG_WATCHMAN;
constexpr i32 PAD_LADDER_FOOT = 1015, PAD_GALLERY = 1016, PAD_LADDER_TOP = 1021;

// What a climber did on its way.
struct Climb {
    i32 framesOnLadder = 0, framesInBehaviour = 0, arrivedAt = -1;
    f32 minY = 1e9f, maxY = -1e9f;
    bool played[AI_ANIM_JUMPFENCE + 1] = {};
    bool offTheLadderFace = false, ladderAnswered = true;
};

void watchClimb(Climb& c, ChrRecord* chr, const WallEdge* ladder, i32 frame, i32 home) {
    PropRecord* o = chr->obj.get();
    const ModelInstance* in = o->model.get();
    for (u32 id : {in->trackA.animId, in->trackB.animId})
        if (id > 0 && id <= static_cast<u32>(AI_ANIM_JUMPFENCE)) c.played[id] = true;
    c.minY = std::fmin(c.minY, o->position[1]);
    c.maxY = std::fmax(c.maxY, o->position[1]);
    if (aiBehaviourIs(chr, AIB_SPECIAL_WALL)) ++c.framesInBehaviour;
    if (aiIsOnLadder(o)) {
        ++c.framesOnLadder;
        // On the ladder or lined up at either end: by its face; the rung services answer for it.
        if (o->position[0] < 61.9f || o->position[0] > 62.6f || o->position[2] < 1.6f || o->position[2] > 3.4f)
            c.offTheLadderFace = true;
        if (chrGetLadder(o) != ladder) c.ladderAnswered = false;
    }
    if (c.arrivedAt < 0 && chr->curPad == home && aiBehaviourIs(chr, AIB_RETURN) && chr->step != 0) c.arrivedAt = frame;
}

// The storehall's watchman starts at the foot of the gallery's ladder and goes home to the
// gallery: his route's next link crosses the ladder, so he climbs it rung by rung and steps off
// at the top; sent back to the foot he climbs down again.
TEST_F(ChrSampleLevel, TheWatchmanClimbsTheGallerysLadderUpAndDown) {
    startLevel(setupFor(10));
    nullOutputRecord(0);
    runFrames(2);
    ChrRecord* chr = spawnedWithTag(TAG_WATCHMAN);
    ASSERT_NE(chr, nullptr);
    PropRecord* o = chr->obj.get();
    const i32 foot = padFindIndexById(PAD_LADDER_FOOT), top = padFindIndexById(PAD_LADDER_TOP),
              gallery = padFindIndexById(PAD_GALLERY);
    ASSERT_GE(top, 0);
    const PadLink* link = padFindLink(foot, top);
    ASSERT_NE(link, nullptr);
    EXPECT_TRUE(link->word & PAD_LINK_SLOW) << "the ladder's link is a passage";
    const WallEdge* ladder = aiFindSpecialWall(o, foot, top);
    ASSERT_NE(ladder, nullptr) << "the way from the foot to the top crosses the ladder";
    EXPECT_EQ(edgeListOf(ladder), EDGE_LIST_LADDERS);
    EXPECT_EQ(aiFindSpecialWall(o, foot, gallery), nullptr) << "the way to the gallery's middle misses it";

    // Runs the level until the climber is home (at most 30 s), watching his way.
    auto climbHome = [&](i32 home) {
        Climb c;
        for (i32 frame = 0; frame < 1800 && c.arrivedAt < 0; ++frame) {
            runFrames(1);
            watchClimb(c, chr, ladder, frame, home);
        }
        return c;
    };
    const Climb up = climbHome(gallery);
    ASSERT_GE(up.arrivedAt, 0) << "at pad " << padGetIdByNumber(chr->curPad) << " y " << o->position[1];
    EXPECT_GT(up.framesInBehaviour, 0);
    EXPECT_GT(up.framesOnLadder, 60) << "rung by rung";
    EXPECT_TRUE(up.played[AI_ANIM_ON_BOT]);
    EXPECT_TRUE(up.played[AI_ANIM_L_R_UP] && up.played[AI_ANIM_R_L_UP]) << "the hands take turns";
    EXPECT_TRUE(up.played[AI_ANIM_OFF_TOP] || up.played[AI_ANIM_R_OFF_TOP]);
    EXPECT_FALSE(up.played[AI_ANIM_L_R_DOWN] || up.played[AI_ANIM_R_L_DOWN]);
    EXPECT_FALSE(up.offTheLadderFace);
    EXPECT_TRUE(up.ladderAnswered);
    EXPECT_GT(up.minY, 0.9f);
    EXPECT_NEAR(o->position[1], 4.5f, 0.05f) << "on the gallery";
    const PadRecord* home = padGetByNumber(gallery);
    EXPECT_LT(std::hypot(o->position[0] - home->x, o->position[2] - home->z), 1.0f);
    EXPECT_EQ(chr->flags1 & 0x2000, 0u) << "nobody made him wait";

    // Back down to the foot.
    chr->homePad = foot;
    chr->homeValid = 0;
    chr->step = 0;
    aiSetBehaviourBit(chr, AIB_RETURN);
    const Climb down = climbHome(foot);
    ASSERT_GE(down.arrivedAt, 0) << "at pad " << padGetIdByNumber(chr->curPad) << " y " << o->position[1];
    EXPECT_GT(down.framesOnLadder, 60);
    EXPECT_TRUE(down.played[AI_ANIM_ON_TOP_J] || down.played[AI_ANIM_ON_TOPFLUSH]);
    EXPECT_TRUE(down.played[AI_ANIM_L_R_DOWN] && down.played[AI_ANIM_R_L_DOWN]);
    EXPECT_TRUE(down.played[AI_ANIM_OFF_BOT] || down.played[AI_ANIM_R_OFF_BOT]);
    EXPECT_FALSE(down.played[AI_ANIM_SLIDE]) << "a walker climbs down";
    EXPECT_FALSE(down.offTheLadderFace);
    EXPECT_GT(down.minY, 0.9f) << "never below the storehall's floor";
    EXPECT_NEAR(o->position[1], 1.0f, 0.05f) << "on the storehall's floor";
    nullOutputRecord(NULL_RECORD_ALL);
}

// Two at one ladder: the post guard is sent up while the watchman comes down. Whoever reaches
// the ladder's passage first climbs; the other waits in its queue until the first has left
// the rungs, then climbs in turn. Never are both on the ladder.
TEST_F(ChrSampleLevel, TwoAtOneLadderClimbInTurn) {
    startLevel(setupFor(10));
    nullOutputRecord(0);
    runFrames(2);
    ChrRecord* watchman = spawnedWithTag(TAG_WATCHMAN);
    ChrRecord* guard = spawnedWithTag(52);  // the storehall's post
    ASSERT_NE(watchman, nullptr);
    ASSERT_NE(guard, nullptr);
    const i32 foot = padFindIndexById(PAD_LADDER_FOOT), top = padFindIndexById(PAD_LADDER_TOP),
              gallery = padFindIndexById(PAD_GALLERY);
    // The watchman first goes up to the gallery.
    for (i32 frame = 0; frame < 1800 && !(watchman->curPad == gallery && watchman->step != 0); ++frame) runFrames(1);
    ASSERT_EQ(watchman->curPad, gallery);
    auto sendHome = [](ChrRecord* chr, i32 pad) {
        chr->homePad = pad;
        chr->homeValid = 0;
        chr->step = 0;
        aiSetBehaviourBit(chr, AIB_RETURN);
    };
    sendHome(watchman, foot);
    sendHome(guard, top);
    i32 bothOnLadder = 0, waited[2] = {0, 0}, onLadder[2] = {0, 0}, arrived[2] = {-1, -1};
    ChrRecord* two[2] = {watchman, guard};
    const i32 home[2] = {foot, top};
    for (i32 frame = 0; frame < 3600 && (arrived[0] < 0 || arrived[1] < 0); ++frame) {
        runFrames(1);
        i32 on = 0;
        for (i32 k = 0; k < 2; ++k) {
            PropRecord* o = two[k]->obj.get();
            if (aiIsOnLadder(o)) ++on, ++onLadder[k];
            if (two[k]->flags1 & 0x2000) ++waited[k];
            if (arrived[k] < 0 && two[k]->curPad == home[k] && aiBehaviourIs(two[k], AIB_RETURN) && two[k]->step != 0)
                arrived[k] = frame;
        }
        if (on == 2) ++bothOnLadder;
    }
    EXPECT_GE(arrived[0], 0) << "the watchman at " << padGetIdByNumber(watchman->curPad);
    EXPECT_GE(arrived[1], 0) << "the guard at " << padGetIdByNumber(guard->curPad);
    EXPECT_GT(onLadder[0], 60);
    EXPECT_GT(onLadder[1], 60);
    EXPECT_EQ(bothOnLadder, 0);
    EXPECT_GT(waited[0] + waited[1], 0) << "one waited for the other";
    EXPECT_NEAR(watchman->obj->position[1], 1.0f, 0.05f);
    EXPECT_NEAR(guard->obj->position[1], 4.5f, 0.05f);
    nullOutputRecord(NULL_RECORD_ALL);
}

// ---- Moving floors -------------------------------------------------------------------------------

// A guard standing on the first room's crate rides it: the crate slides 1.0 along x and turns a
// quarter round under him, and he keeps his place on its lid and turns with it.
TEST_F(ChrSampleLevel, AGuardOnTheCrateRidesItAsItSlidesAndTurns) {
    startLevel(setupFor(10));
    nullOutputRecord(0);
    runFrames(3);
    PropRecord* crate = lvFindTagged(static_cast<i32>('C' | 'R' << 8 | 'T' << 16 | '1' << 24));
    ASSERT_NE(crate, nullptr);
    ASSERT_GT(crate->floorPolyCount, 0) << "its lid is a floor";
    ChrRecord* chr = &chrRecords()[1];
    PropRecord* o = chr->obj.get();
    // In the middle of the lid, standing at home there.
    const f32 lid = crate->position[1] + 1.12f;
    const f32 on[3] = {crate->position[0], lid, crate->position[2]};
    ASSERT_NE(chrTeleportToPad(o, chr->curPad, on, 0.0f, 0), nullptr);
    std::memcpy(chr->homePos, on, sizeof on);
    chr->homeValid = 1;
    chr->homePadIdx = chr->curPad;
    aiSetBehaviourBit(chr, AIB_RETURN);
    runFrames(1);
    chr->step = 2;  // standing at home, until his standing animation plays alone
    for (i32 f = 0; f < 40; ++f) {
        std::memcpy(chr->aiPos, o->position, sizeof chr->aiPos);
        std::memcpy(chr->lastPos, o->position, sizeof chr->lastPos);
        runFrames(1);
    }
    ASSERT_NEAR(o->position[1], lid, 0.02f) << "standing on the lid";
    ASSERT_EQ(o->model->trackB.animId, 0u);
    ASSERT_EQ(o->model->trackA.animId, 54u) << "stand_j";
    ASSERT_EQ(chr->floorExtra.get(), crate) << "the lid is the crate's floor";
    const f32 x0 = crate->position[0], z0 = crate->position[2], yaw0 = crate->yaw, facing0 = o->yaw;
    // Where on the lid he stands.
    const f32 offX = o->position[0] - x0, offZ = o->position[2] - z0;
    ASSERT_LT(std::fabs(offX), 0.55f);
    ASSERT_LT(std::fabs(offZ), 0.55f);
    constexpr i32 FRAMES = 90;
    for (i32 f = 1; f <= FRAMES; ++f) {
        crate->position[0] = x0 + 1.0f * static_cast<f32>(f) / FRAMES;
        crate->yaw = yaw0 + 90.0f * static_cast<f32>(f) / FRAMES;
        crate->frameFlags |= 2;  // moved this frame
        // Nothing to walk or turn to: he keeps still on his own.
        std::memcpy(chr->aiPos, o->position, sizeof chr->aiPos);
        std::memcpy(chr->lastPos, o->position, sizeof chr->lastPos);
        runFrames(1);
    }
    runFrames(2);
    // The same place on the lid, turned a quarter round with it.
    const f32 wantX = crate->position[0] + offZ, wantZ = crate->position[2] - offX;
    EXPECT_NEAR(o->position[0], wantX, 0.05f);
    EXPECT_NEAR(o->position[2], wantZ, 0.05f);
    EXPECT_NEAR(o->position[1], lid, 0.02f) << "still on the lid";
    EXPECT_EQ(chr->floorExtra.get(), crate);
    EXPECT_NEAR(mathAngleDiffDeg(facing0, o->yaw), 90.0f, 2.0f) << "turned with it";
    nullOutputRecord(NULL_RECORD_ALL);
}

}  // namespace
