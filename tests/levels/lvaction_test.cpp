// Level actions run a level script until it ends or their end condition holds.
#include "vm/vmtest.h"

#include "enemy/ai.h"
#include "lv/lvaction.h"

namespace {

class LevelActions : public VmFixture {
protected:
    // EndReasons also calls this by hand for each of its cases, so it has to give a clean pool,
    // cleared flags, no recorded reasons and an empty script table without a TearDown in between.
    void SetUp() override {
        VmFixture::SetUp();
        lvActionPoolClear();
        aiLevelReset();
        s_reasons.clear();
        std::memset(g_vmScripts, 0, sizeof g_vmScripts);
    }
    void TearDown() override {
        std::memset(g_vmScripts, 0, sizeof g_vmScripts);
        aiLevelReset();
    }
    void load(i32 row, const ScriptBuilder& b) {
        std::string error;
        const std::vector<u32> image = b.build(&error);
        ASSERT_FALSE(image.empty()) << error;
        // The size kept in the row is the image's count of 32-bit words, not bytes.
        g_vmScripts[row] = VmScript{vmTestLowCopy(image), static_cast<i32>(image.size())};
    }
    // Runs the action one tick at a time; the ticks until it ended (or -1).
    static i32 runUntilEnd(LevelAction* a, i32 maxTicks) {
        // The tick count moves on only after an update that leaves the action running, so an
        // action that ends in its first update returns 0.
        for (i32 t = 0; t < maxTicks; ++t, ++gameLevelTicks)
            if (!lvActionUpdate(a, nullptr)) return t;
        return -1;
    }
    static void ended(u32 reason) { s_reasons.push_back(reason); }
    static inline std::vector<u32> s_reasons;
};

TEST_F(LevelActions, AnActionRunsItsScriptToTheEnd) {
    // Flags 3 and 4 are set on either side of the wait, so finding both set shows the script got
    // past it. The wait of 0.5 takes 30 updates, that is 60 ticks a second.
    load(5, ScriptBuilder().cmd(198, {3}).cmd(78, {0.5f}).cmd(198, {4}).op(OP_END));
    LevelAction* a = lvActionStartSimple(5, LV_ACTION_NEVER, 0, ended);
    ASSERT_NE(a, nullptr);
    EXPECT_EQ(a, &g_lvActions[0]);
    EXPECT_EQ(runUntilEnd(a, 100), 30);
    EXPECT_EQ(s_reasons, std::vector<u32>{LV_ACTION_END_FINISHED});
    EXPECT_EQ(aiGlobalFlagTest(3), 1u);
    EXPECT_EQ(aiGlobalFlagTest(4), 1u);
    EXPECT_EQ(a->machine, 0u);
    EXPECT_EQ(vmAlloc(nullptr) >> 24, 49u);  // its machine was freed
}

TEST_F(LevelActions, EndReasons) {
    struct Case {
        const char* what;
        ScriptBuilder script;
        u32 type, argument;
        u32 reason;
    };
    // At 60 ticks a second a wait of 9.0 lasts 540 ticks, far beyond the 10 allowed below, so only
    // the end condition can stop those scripts in time.
    const Case cases[] = {
        {"failed script", ScriptBuilder().word(60), LV_ACTION_NEVER, 0, LV_ACTION_END_FAILED},
        {"flag clear", ScriptBuilder().cmd(78, {9.0f}), LV_ACTION_FLAG_CLEAR, 12, LV_ACTION_END_CONDITION},
        {"set end by the script",
         ScriptBuilder().cmd(196, {static_cast<int>(LV_ACTION_FLAG_CLEAR), 13}).cmd(78, {9.0f}), LV_ACTION_NEVER, 0,
         LV_ACTION_END_CONDITION},
    };
    for (const Case& c : cases) {
        SetUp();
        load(7, c.script);
        LevelAction* a = lvActionStartSimple(7, c.type, c.argument, ended);
        ASSERT_NE(a, nullptr);
        EXPECT_GE(runUntilEnd(a, 10), 0) << c.what;
        EXPECT_EQ(s_reasons, std::vector<u32>{c.reason}) << c.what;
    }
}

TEST_F(LevelActions, ThePoolHoldsSeven) {
    // Row 5 is empty after SetUp, yet each start still takes a slot.
    for (i32 i = 0; i < LV_ACTION_POOL; ++i) EXPECT_NE(lvActionStartSimple(5, LV_ACTION_NEVER, 0, nullptr), nullptr);
    EXPECT_EQ(lvActionAllocSlot(), -1);
    EXPECT_EQ(lvActionStartSimple(5, LV_ACTION_NEVER, 0, nullptr), nullptr);
    // a script that is not loaded gets a machine that never starts: it ends at once
    EXPECT_EQ(lvActionUpdate(&g_lvActions[0], nullptr), 0);
    EXPECT_EQ(lvActionAllocSlot(), 0);
}

}  // namespace
