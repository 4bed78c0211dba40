// The sample level's people, run frame by frame on the null device with the whole sample
// data set: two start at their pads in the two skins of body 0 and a third at a place of its
// own, all three on "stand_j" and animating, and the cameras keep out of them.
#include "boss/flow_fixture.h"
#include "e2e/sample_run.h"

#include "camera/camplayer.h"
#include "character/chrpassage.h"
#include "character/chrrecord.h"
#include "character/chrwalk.h"
#include "enemy/aicore.h"
#include "host/null/null_output.h"
#include "model/obinstance.h"
#include "props/door.h"
#include "props/prop.h"
#include "world/pad.h"

#include <cmath>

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
    // The player first, the five active ones of the definitions, the stander (the lookout of
    // the sixth waits dormant, off the list).
    ASSERT_EQ(aiActiveCount(), 7);
    struct Want {
        i32 slot;
        i32 padId;  // -1: the stander by the steps
        u32 skinMask;
    };
    // The stander's slot follows every definition's, the hall's relief (not yet made) included.
    const Want wants[] = {{1, 1003, 1u}, {2, 1007, 2u}, {3, 1012, 1u}, {4, 1014, 2u}, {5, 1018, 2u}, {8, -1, 2u}};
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
    ASSERT_EQ(count, 7);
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

}  // namespace
