// The setup-only levels of the sample data set, each started on the reset path and run 300
// frames headless: the player stands on start pad 1001 and the level keeps running; and the
// sample level's checkpoint.
#include "boss/flow_fixture.h"
#include "e2e/sample_run.h"

#include "character/chrmove.h"
#include "core/lang.h"
#include "hud/hud.h"
#include "lv/lvdesc.h"
#include "lv/lvservices.h"
#include "player/player.h"
#include "props/prop.h"
#include "world/pad.h"

#include <cstring>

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
        if (level == 73) {
            EXPECT_EQ(d->placementCount, 0);  // no level data file
        }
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

// A pickup line of player 0 with the text (the checkpoint text of the language table).
bool showsPickupLine(const char* text) {
    const HudPlayerState* hud = hudStateOf(playerGet(0));
    if (!hud) return false;
    for (const HudNotice& n : hud->notices)
        if (n.flags && n.kind == HUD_NOTICE_PICKUP && std::strcmp(n.text, text) == 0) return true;
    return false;
}

// The sample level's action waits for the player on pad 1003, up the steps in the second room,
// and takes the checkpoint there with its notice.
TEST_F(SetupOnlyLevels, TheSampleLevelsCheckpointLineShowsWhenThePlayerReachesTheSteps) {
    startLevel(setupFor(10));
    runFrames(150);
    EXPECT_FALSE(showsPickupLine(textGet(1429)));
    const PadRecord* steps = padFindById(1003);
    ASSERT_NE(steps, nullptr);
    // The player stands on the steps: a pad set away from where he stands would not stay his.
    const Vector3 onSteps = {steps->x, steps->y, steps->z};
    playerSetPosition(playerGet(0), &onSteps, 1);
    chrSetCurrentPad(playerGet(0)->chrProp, padGetNumber(steps));
    runFrames(3);
    EXPECT_EQ(playerGetPad(playerGet(0)), padGetNumber(steps));
    EXPECT_TRUE(showsPickupLine(textGet(1429)));
}

}  // namespace
