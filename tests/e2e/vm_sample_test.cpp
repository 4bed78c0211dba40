// Level-state commands on the sample level's people: a character's upper point, its current
// animation, and removal by the spawn definitions' removal group.
#include "boss/flow_fixture.h"
#include "e2e/sample_run.h"

#include "character/chrrecord.h"
#include "datakit/script.h"
#include "lv/lvservices.h"
#include "player/player.h"
#include "world/pad.h"
#include "character/chrmove.h"
#include "model/obinstance.h"
#include "props/prop.h"
#include "vm/vm.h"

#include <cstring>
#include <string>
#include <vector>

namespace {

class VmSampleLevel : public FlowTest {
protected:
    void SetUp() override {
        FlowTest::SetUp();
        writeWholeSampleDataSet(".", "mkdata.out");
        ASSERT_FALSE(HasFatalFailure()) << TempDir::read("mkdata.out");
    }
    // Runs one assembled script to its end; the script's id.
    u32 run(const datakit::ScriptBuilder& b) {
        std::string error;
        const std::vector<u32> image = b.build(&error);
        EXPECT_FALSE(image.empty()) << error;
        static u32 low[4096];  // static storage lies below 4 GiB, where records may point
        std::memcpy(low, image.data(), image.size() * 4);
        const u32 id = vmAlloc(nullptr);
        vmStartCode(id, low, static_cast<i32>(image.size()));
        vmRun(id);
        return id;
    }
    static f32 word(const lvVm* vm, i32 i) {
        f32 f;
        std::memcpy(&f, &vm->stack[i], 4);
        return f;
    }
};

TEST_F(VmSampleLevel, ScriptsReadThePeopleAndRemoveThemByTheirGroup) {
    startLevel(setupFor(10));
    runFrames(40);  // past the first blend: one animation plays
    ChrRecord* guard = &chrRecords()[1];
    ChrRecord* porter = &chrRecords()[2];
    PropRecord* g = guard->obj.get();
    ASSERT_NE(g, nullptr);
    ASSERT_NE(porter->obj.get(), nullptr);
    const i32 h = static_cast<i32>(g->handle);
    const i32 anim = static_cast<i32>(g->model->trackA.animId);

    u32 id = run(datakit::ScriptBuilder().cmd(99, {h}).cmd(447, {h, anim}).cmd(447, {h, anim + 1}));
    const lvVm* vm = vmLookup(id);
    ASSERT_EQ(vm->sp, 5);
    EXPECT_FLOAT_EQ(word(vm, 2), g->position[0] + g->centreOffset[0]);  // x on top of the three
    EXPECT_FLOAT_EQ(word(vm, 1), g->position[1] + g->centreOffset[1] + 0.75f * g->halfExtents[1]);
    EXPECT_FLOAT_EQ(word(vm, 0), g->position[2] + g->centreOffset[2]);
    EXPECT_EQ(vm->stack[3], 1u) << "its current animation";
    EXPECT_EQ(vm->stack[4], 0u);

    // the default key names nobody of this level; group 3 is the porter's alone
    run(datakit::ScriptBuilder().cmd(441));
    EXPECT_NE(porter->obj.get(), nullptr);
    EXPECT_NE(guard->obj.get(), nullptr);
    run(datakit::ScriptBuilder().cmd(442, {3}));
    EXPECT_EQ(porter->obj.get(), nullptr) << "removed";
    EXPECT_EQ(guard->obj.get(), g);
    runFrames(5);
    EXPECT_EQ(guard->obj.get(), g);
}

// The level action of the sample level: the first objective shows at once; once both people are
// in play the time is noted and the first objective completed; the player on the steps takes
// the checkpoint and completes the second.
TEST_F(VmSampleLevel, TheLevelActionKeepsItsVariablesAndObjectives) {
    startLevel(setupFor(10));
    runFrames(2);
    EXPECT_EQ(lvVarGetInt(0), 1);
    EXPECT_EQ(objGetState(0), 1u);
    EXPECT_EQ(objGetState(1), 0u);
    EXPECT_EQ(objFind("find_the_key"), 1);
    runFrames(148);
    EXPECT_EQ(objGetState(0), 2u);
    EXPECT_EQ(objGetState(1), 1u);
    // both were there when the wait began, 1.5 s after the mark
    EXPECT_GE(lvVarGetFloat(1), 1.5f);
    EXPECT_LT(lvVarGetFloat(1), 1.6f);
    EXPECT_EQ(lvVarGetInt(0), 1);
    const PadRecord* steps = padFindById(1003);
    ASSERT_NE(steps, nullptr);
    chrSetCurrentPad(playerGet(0)->chrProp, padGetNumber(steps));
    runFrames(3);
    EXPECT_EQ(lvVarGetInt(0), 2);
    EXPECT_EQ(objGetState(1), 2u);
    for (i32 i = 0; i < 4; ++i) EXPECT_FALSE(vmWaitLists()[i].owner) << "no wait list left: " << i;
}

}  // namespace
