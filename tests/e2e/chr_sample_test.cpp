// The sample level's people, run frame by frame on the null device with the whole sample
// data set: two start at their pads in the two skins of body 0 and a third at a place of its
// own, all three on "stand_j" and animating, and the cameras keep out of them.
#include "boss/flow_fixture.h"
#include "e2e/sample_run.h"

#include "camera/camplayer.h"
#include "character/chrrecord.h"
#include "model/obinstance.h"
#include "props/prop.h"
#include "world/pad.h"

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
    ASSERT_EQ(aiActiveCount(), 3);
    struct Want {
        i32 slot;
        i32 padId;  // -1: the stander by the steps
        u32 skinMask;
    };
    const Want wants[] = {{1, 1003, 1u}, {2, 1007, 2u}, {3, -1, 2u}};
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
    ASSERT_EQ(count, 3);
    EXPECT_EQ(players, 0);
    bool stander = false;
    for (i32 i = 0; i < count; ++i) {
        EXPECT_FLOAT_EQ(list[i].height, 1.8f);
        stander |= list[i].foot.x == 15.0f && list[i].foot.z == 6.5f;
    }
    EXPECT_TRUE(stander);
}

}  // namespace
