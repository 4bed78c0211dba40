// The setup-only levels of the sample data set, each started on the reset path and run 300
// frames headless: the player stands on start pad 1001 and the level keeps running.
#include "boss/flow_fixture.h"
#include "e2e/sample_run.h"

#include "lv/lvdesc.h"
#include "lv/lvservices.h"
#include "props/prop.h"
#include "world/pad.h"

namespace {

class SetupOnlyLevels : public FlowTest {
protected:
    void SetUp() override {
        FlowTest::SetUp();
        writeWholeSampleDataSet(".", "mkdata.out");
        ASSERT_FALSE(HasFatalFailure()) << TempDir::read("mkdata.out");
    }
};

TEST_F(SetupOnlyLevels, EachStartsWithThePlayerOnItsStartPad) {
    for (i32 level : {73, 74, 69}) {
        startLevel(setupFor(level));
        const LevelDescriptor* d = lvGetDescriptor(level);
        ASSERT_NE(d, nullptr) << level;
        ASSERT_EQ(d->spawnPadCount, 1) << level << ": the start point of its code or its data file";
        EXPECT_EQ(d->spawnPadRows[0].i(1), 1001) << level;
        if (level == 73) EXPECT_EQ(d->placementCount, 0);  // no level data file
        const PadRecord* pad = padFindById(1001);
        ASSERT_NE(pad, nullptr) << level;
        EXPECT_EQ(lvPickStartPad(2), padGetNumber(pad)) << level;
        runFrames(300);
        const PlayerRecord* p = playerGet(0);
        ASSERT_NE(p, nullptr) << level;
        ASSERT_NE(p->chrProp.get(), nullptr) << level;
        EXPECT_NEAR(p->chrProp->position[0], pad->x, 0.01f) << level;
        EXPECT_NEAR(p->chrProp->position[2], pad->z, 0.01f) << level;
        EXPECT_EQ(lvLevelRunning(), 1) << level;
    }
}

}  // namespace
