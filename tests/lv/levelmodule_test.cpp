// The level module frame as the game flow drives it: a fixture module recording its callbacks
// on level 60, started new, ticked, paused and restarted.
#include "boss/flow_fixture.h"

#include "core/time.h"
#include "levels/levels.h"
#include "lv/lvdesc.h"
#include "lv/lvservices.h"

namespace {

struct Call {
    std::string what;
    u32 arg;
    bool operator==(const Call&) const = default;
};
std::vector<Call> s_calls;

// Twelve rows: only the first ten become objective states.
LevelObjective s_rows[12] = {{1, "a"}, {2, "b"}, {0, "c"}, {3, "d"}, {1, "e"}, {0, "f"},
                             {1, "g"}, {1, "h"}, {2, "i"}, {1, "j"}, {1, "k"}, {1, "l"}};

void fixtureTickFn() {}

void fixturePreload() { s_calls.push_back({"preload", 0}); }
void fixtureStart() {
    // At the start the tick list is empty and the objectives hold the rows' states.
    bool listEmpty = true;
    for (const Fn32<LvTickFn>& f : g_lvTicks.slots) listEmpty &= !f;
    bool objectivesLoaded = true;
    for (i32 i = 0; i < LV_OBJECTIVES; ++i) objectivesLoaded &= g_lvObjectives[i] == s_rows[i].state;
    s_calls.push_back({"start", (listEmpty ? 1u : 0u) | (objectivesLoaded ? 2u : 0u)});
    lvTickAdd(fixtureTickFn);
    // Something of the last run that start does not leave in place.
    g_lvObjectives[0] = 3;
}
void fixtureTick() { s_calls.push_back({"tick", 0}); }
void fixtureFirstTick(u32 restored) { s_calls.push_back({"firstTick", restored}); }

u32 fixtureSetup() {
    LevelDescriptor* d = lvSharedDescriptor();
    d->preload = fixturePreload;
    d->start = fixtureStart;
    d->tick = fixtureTick;
    d->firstTickHook = fixtureFirstTick;
    d->objectives = s_rows;
    d->objectiveCount = 12;
    s_calls.push_back({"setup", d->header});
    return 0;
}

class LevelModuleFrame : public FlowTest {
protected:
    void SetUp() override {
        FlowTest::SetUp();
        s_calls.clear();
        levelSetupOverride(60, fixtureSetup);
    }
    void TearDown() override {
        FlowTest::TearDown();
        levelSetupOverride(60, nullptr);
        timeSetPause(0);
    }
    static i32 countOf(const char* what) {
        i32 n = 0;
        for (const Call& c : s_calls) n += c.what == what;
        return n;
    }
};

TEST_F(LevelModuleFrame, CallbacksRunInOrderAndPreloadOnlyForANewLevel) {
    startLevel(setupFor(60));
    ASSERT_FALSE(s_calls.empty());
    EXPECT_EQ(s_calls.front(), (Call{"setup", 128}));  // the presets are in before the setup runs
    EXPECT_EQ(countOf("preload"), 1);
    ASSERT_EQ(countOf("start"), 1);
    auto at = [](const char* what) {
        for (size_t i = 0; i < s_calls.size(); ++i)
            if (s_calls[i].what == what) return static_cast<i32>(i);
        return -1;
    };
    EXPECT_LT(at("preload"), at("start"));
    EXPECT_EQ(s_calls[at("start")].arg, 3u) << "start after the tick list was cleared and the objectives loaded";
    EXPECT_EQ(countOf("tick"), 0);
    EXPECT_EQ(lvTickHas(fixtureTickFn), 1);

    runFrames(3);
    EXPECT_EQ(countOf("tick"), 3);
    ASSERT_EQ(countOf("firstTick"), 1);
    EXPECT_EQ(s_calls[at("firstTick")].arg, 0u);  // no checkpoint to restore
    // The tick callback comes before the tick list: the first frame's tick precedes the first tick hook.
    EXPECT_LT(at("tick"), at("firstTick"));

    // Paused: no level tick.
    timeSetPause(1);
    runFrames(3);
    EXPECT_EQ(countOf("tick"), 3);
    timeSetPause(0);

    s_calls.clear();
    restartLevel();
    EXPECT_EQ(countOf("preload"), 0) << "a restart keeps the level's memory and state record";
    ASSERT_EQ(countOf("start"), 1);
    EXPECT_EQ(s_calls[at("start")].arg, 3u) << "the objective states come back from the rows";
    runFrames(1);
    EXPECT_EQ(countOf("firstTick"), 1);
}

}  // namespace
