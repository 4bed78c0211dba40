// Watchers on a model fixture: the record a placement row makes, the head's sweep between its
// limits, the resting pitch when off, and the state rules (broken stays broken).
#include "props/proplevel_fixture.h"

#include "core/time.h"
#include "model/ob.h"
#include "props/watcher.h"

#include <cmath>
#include <cstring>

namespace {

constexpr i32 DEF_WATCHER = 25;

struct WatcherRow {
    u32 w[25] = {};
    WatcherRow(u32 id, u32 flags) {
        w[0] = id;
        w[2] = DEF_WATCHER;
        w[3] = flags;
        f(6, 0.0f).f(7, 0.0f).f(8, 5.0f);    // aim point
        f(9, 1.0f).f(10, 12.0f);             // range
        f(11, -40.0f).f(12, 10.0f);          // pitch limits
        f(13, -30.0f).f(14, 30.0f);          // yaw limits
        f(15, 0.5f);                         // sweep
        f(16, 20.0f).f(17, 35.0f);           // cone pitch, yaw
    }
    WatcherRow& f(i32 i, f32 v) {
        std::memcpy(&w[i], &v, 4);
        return *this;
    }
};

class Watchers : public PropLevelFixture {
protected:
    void SetUp() override {
        PropLevelFixture::SetUp();
        propType512Make();
        propWatcherRestart();
        ModelHeader* model = makeModel(1);
        static ModelPoint pivot[2];
        pivot[0] = ModelPoint{{0.0f, 0.5f, 0.0f}, {}};
        pivot[1] = ModelPoint{{0.0f, 0.5f, 0.4f}, {}};
        obPart(model, 0)->points = pivot;
        obPart(model, 0)->pointCount = 2;
        propDefSetModel(DEF_WATCHER, model);
        gameTicks = 1;
        gameTicksF = 1.0f;
    }
    void TearDown() override {
        propWatcherRestart();
        PropLevelFixture::TearDown();
    }
    static PropRecord* make(const WatcherRow& row, f32 yaw = 0.0f) {
        u32* copy = static_cast<u32*>(memAlloc(sizeof row.w, MEM_LEVEL));
        std::memcpy(copy, row.w, sizeof row.w);
        const void* args[3] = {copy, reinterpret_cast<const void*>(static_cast<uptr>(7)), nullptr};
        const f32 at[3] = {0.0f, 2.0f, 0.0f};
        return propWatcherCreate(args, at, yaw);
    }
    static void ticks(PropRecord* p, i32 n) {
        for (i32 k = 0; k < n; ++k) propCallHandler(p, PROP_SLOT_LATE_TICK, 0);
    }
};

TEST_F(Watchers, ThePlacementRowFillsTheRecordAndAimsTheHeadAtItsPoint) {
    PropRecord* p = make(WatcherRow(41, WATCHER_LOOK_POINT));
    ASSERT_NE(p, nullptr);
    WatcherRecord* w = propWatcherOf(p);
    ASSERT_NE(w, nullptr);
    EXPECT_EQ(w->prop.get(), p);
    EXPECT_EQ(w->id, 41u);
    EXPECT_EQ(w->state, WATCHER_ACTIVE);
    EXPECT_FLOAT_EQ(w->rangeMin, 1.0f);
    EXPECT_FLOAT_EQ(w->rangeMax, 12.0f);
    EXPECT_FLOAT_EQ(w->pitchMin, -40.0f);
    EXPECT_FLOAT_EQ(w->pitchMax, 10.0f);
    EXPECT_FLOAT_EQ(w->yawMin, -30.0f);
    EXPECT_FLOAT_EQ(w->yawMax, 30.0f);
    EXPECT_FLOAT_EQ(w->conePitch, 20.0f);
    EXPECT_FLOAT_EQ(w->coneYaw, 35.0f);
    EXPECT_FLOAT_EQ(w->alarmDelay, 0.5f);
    EXPECT_EQ(w->alarmLink, 7) << "with a look point the alarm link comes from the args";
    EXPECT_FLOAT_EQ(p->health, 1.3f);
    EXPECT_FLOAT_EQ(p->typeRange, 0.75f);
    // The eye is 0.5 above the object at (0, 2, 0); the aim point (0, 0, 5) lies ahead and below.
    f32 eye[3];
    propWatcherEye(p, eye);
    EXPECT_NEAR(eye[1], 2.5f, 1e-5f);
    const f32 d[3] = {0.0f, 2.5f, -5.0f};
    const f32 len = std::sqrt(d[1] * d[1] + d[2] * d[2]);
    EXPECT_NEAR(w->homePitch, std::asin(d[1] / len) * 57.29578f, 1e-3f);
    EXPECT_NEAR(w->homeYaw, 180.0f - 180.0f, 1e-3f) << "d.x 0: 180 - (acos(-1) + yaw 0)";
    EXPECT_FLOAT_EQ(w->pitch, w->homePitch);
    EXPECT_EQ(propWatcherFindById(41), p);
    EXPECT_EQ(propWatcherFindById(42), nullptr);
}

TEST_F(Watchers, AStartsOffFlagOrAModelWithoutAPivotStartsOff) {
    PropRecord* off = make(WatcherRow(1, WATCHER_STARTS_OFF));
    ASSERT_NE(off, nullptr);
    EXPECT_EQ(propWatcherOf(off)->state, WATCHER_OFF);
    EXPECT_EQ(propWatcherOf(off)->alarmLink, -1) << "no look point: no alarm link";
    obPart(propGetDef(DEF_WATCHER)->model.get(), 0)->pointCount = 0;
    PropRecord* blind = make(WatcherRow(2, 0));
    ASSERT_NE(blind, nullptr);
    EXPECT_EQ(propWatcherOf(blind)->state, WATCHER_OFF);
    EXPECT_FLOAT_EQ(propWatcherOf(blind)->homePitch, 0.0f);
}

TEST_F(Watchers, TheSweepTurnsBackAtItsLimitsAndAnOffHeadRestsAtPitchMax) {
    PropRecord* p = make(WatcherRow(3, 0));
    WatcherRecord* w = propWatcherOf(p);
    ASSERT_NE(w, nullptr);
    // The speed follows a tenth of the gap, changing by at most 0.1 a tick.
    ticks(p, 1);
    EXPECT_NEAR(w->yawSpeed, 0.1f, 1e-6f) << "a tenth of the 2.5 gap, held to 0.1";
    f32 most = -1e9f;
    bool turnedBack = false;
    for (i32 t = 0; t < 2000; ++t) {
        ticks(p, 1);
        most = std::max(most, w->yaw);
        if (w->sweepSpeed < 0.0f) turnedBack = true;
        EXPECT_LE(w->yaw, w->yawMax + 0.5f);
    }
    EXPECT_TRUE(turnedBack) << "at yawMax the sweep turns back";
    EXPECT_GT(most, w->yawMax - 5.0f) << "the head swept out towards its limit";
    // A head steered past its limit is brought back to it and the sweep turns the other way.
    w->yaw = 45.0f;
    w->yawSpeed = 0.0f;
    w->sweepSpeed = 0.5f;
    ticks(p, 1);
    EXPECT_LT(w->sweepSpeed, 0.0f);
    EXPECT_NEAR(w->yaw, 45.0f - 0.1f, 1e-4f) << "at most 0.1 a tick towards yawMax";
    propWatcherSwitchOff(p);
    EXPECT_EQ(w->state, WATCHER_OFF);
    ticks(p, 400);
    EXPECT_NEAR(w->pitch, w->pitchMax, 1e-2f) << "off, it rests at pitchMax";
    propWatcherSwitchOn(p);
    EXPECT_EQ(w->state, WATCHER_ACTIVE);
}

TEST_F(Watchers, ABrokenWatcherStaysBrokenAndTheQueriesReadTheStates) {
    PropRecord* p = make(WatcherRow(4, 0));
    WatcherRecord* w = propWatcherOf(p);
    ASSERT_NE(w, nullptr);
    EXPECT_TRUE(propWatcherIsOn(w));
    EXPECT_FALSE(propWatcherIsAlerted(w));
    propWatcherBreak(p, 1);
    EXPECT_EQ(w->state, WATCHER_BROKEN);
    EXPECT_FLOAT_EQ(p->health, 0.0f);
    EXPECT_FLOAT_EQ(w->pitch, w->pitchMax) << "a silent break drops the head";
    propWatcherSwitchOn(p);
    propWatcherSwitchOff(p);
    EXPECT_EQ(w->state, WATCHER_BROKEN) << "switching a broken watcher leaves it broken";
    EXPECT_TRUE(propWatcherIsDisabled(p));
    EXPECT_TRUE(propWatcherIsAlerted(w));
    EXPECT_FALSE(propWatcherIsOn(w));
    propWatcherSwitchOff(p, 1);
    EXPECT_EQ(w->state, WATCHER_OFF) << "a forced switch-off is the checkpoint's restore";
    // A record the level does not hold keeps only its number.
    static u32 loose;
    propWatcherSetState(&loose, 4, 1);
    EXPECT_EQ(propWatcherGetState(&loose), 4);
    EXPECT_EQ(propWatcherObject(&loose), nullptr);
    EXPECT_EQ(propWatcherObject(w), p);
}

}  // namespace
