// Watchers on a model fixture: the record a placement row makes, the head's sweep between its
// limits, the resting pitch when off, and the state rules (broken stays broken).
#include "props/proplevel_fixture.h"

#include "core/maths.h"
#include "core/time.h"
#include "model/ob.h"
#include "model/obspace.h"
#include "props/propmodel.h"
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

// The head's home yaw is the turn from the object's facing towards the aim point, within half
// a turn either way, whatever the object's own yaw: an object turned to 315 that aims 18 degrees
// to the left of its facing rests at -18, not a whole turn out at -378 (which the yaw limits
// would hold at -30).
TEST_F(Watchers, TheHomeYawIsTheTurnTowardsTheAimWithinHalfATurn) {
    struct Case {
        f32 objectYaw, aimX, aimZ;
    };
    // The eye is at (0, 2.5, 0); the aim point 5 away along the world yaw objectYaw + turn.
    const Case cases[] = {{0.0f, 0.0f, 5.0f}, {315.0f, -3.0f, 4.0f}, {315.0f, -4.0f, 3.0f}, {90.0f, 5.0f, 0.5f},
                          {200.0f, -1.0f, -5.0f}, {-45.0f, -3.5f, 3.5f}, {315.0f, -9.1f, 4.6f}};
    for (const Case& c : cases) {
        WatcherRow row(60, 0);
        row.f(6, c.aimX).f(7, 2.5f).f(8, c.aimZ);
        PropRecord* p = make(row, c.objectYaw);
        ASSERT_NE(p, nullptr);
        const WatcherRecord* w = propWatcherOf(p);
        f32 turn = std::atan2(c.aimX, c.aimZ) * 57.29578f - c.objectYaw;
        while (turn > 180.0f) turn -= 360.0f;
        while (turn <= -180.0f) turn += 360.0f;
        EXPECT_NEAR(w->homeYaw, turn, 1e-3f) << c.objectYaw << " " << c.aimX << " " << c.aimZ;
        EXPECT_GT(w->homeYaw, -180.0f);
        EXPECT_LE(w->homeYaw, 180.0f);
    }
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


// The head's pose and its lens: the model-matrix handler turns the head's bones (2 to 6) about
// the pivot by the head's angles and leaves the base's at rest; the lens point the cameras look
// out of is where that pose and the object's angles carry the model's second point.
class WatcherHead : public Watchers {
protected:
    static constexpr i32 BONES = 7;
    void SetUp() override {
        Watchers::SetUp();
        propGetDef(DEF_WATCHER)->model->skin = BONES;
    }
    // The object with bones of its own, posed by the model-matrix handler.
    PropRecord* posed(u32 flags, f32 yaw) {
        PropRecord* p = make(WatcherRow(50, flags), yaw);
        if (!p) return nullptr;
        p->model->boneMatrices = reinterpret_cast<f32*>(bones_);
        mtxIdentityArray(bones_, BONES);
        p->flags &= ~PROP_FLAG_POSE_FROZEN;  // as a frame's fresh bones leave it
        return p;
    }
    static Vector3 lensInModel() {
        const f32* v = obPart(propGetDef(DEF_WATCHER)->model.get(), 0)->points.get()[1].pos;
        return {v[0], v[1], v[2]};
    }
    // A model point through a bone, then the object's matrix.
    static Vector3 world(const PropRecord* p, const Matrix4& bone, const Vector3& v) {
        Matrix4 m;
        propBuildMatrix(&m, p, 1, 0);
        return obPointOut(&m, obPointOut(&bone, v));
    }
    static void expectNear(const Vector3& a, const Vector3& b, const char* what) {
        EXPECT_NEAR(a.x, b.x, 1e-5f) << what;
        EXPECT_NEAR(a.y, b.y, 1e-5f) << what;
        EXPECT_NEAR(a.z, b.z, 1e-5f) << what;
    }
    static Vector3 sub(const Vector3& a, const Vector3& b) { return {a.x - b.x, a.y - b.y, a.z - b.z}; }
    Matrix4 bones_[BONES];
};

TEST_F(WatcherHead, TheModelMatrixTurnsTheHeadAboutThePivotAndTheLensGoesWithIt) {
    PropRecord* p = posed(WATCHER_LOOK_POINT, 30.0f);
    ASSERT_NE(p, nullptr);
    WatcherRecord* w = propWatcherOf(p);
    struct Case {
        f32 pitch, yaw;
    };
    const Case cases[] = {{0.0f, 0.0f}, {20.0f, -35.0f}, {-10.0f, 90.0f}, {45.0f, 170.0f}};
    const Vector3 pivot = {0.0f, 0.5f, 0.0f}, lens = lensInModel();
    for (const Case& c : cases) {
        w->pitch = c.pitch, w->yaw = c.yaw;
        p->frameFlags = 0;
        p->flags &= ~PROP_FLAG_POSED;
        propCallHandler(p, PROP_SLOT_MATRIX, 0);
        EXPECT_NE(p->flags & PROP_FLAG_POSED, 0u);
        EXPECT_NE(p->frameFlags & 0x8u, 0u) << "the pose is built for this frame";
        for (i32 b = 0; b < 2; ++b) expectNear(obPointOut(&bones_[b], lens), lens, "the base stays at rest");
        for (i32 b = 2; b < BONES; ++b) {
            expectNear(obPointOut(&bones_[b], pivot), pivot, "the head turns about the pivot");
            for (i32 k = 0; k < 16; ++k) EXPECT_EQ(bones_[b].m[k], bones_[2].m[k]) << b;
        }
        // The lens looks the way the head's angles and the object's yaw say.
        const Vector3 along = sub(obPointOut(&bones_[2], lens), pivot);
        const f32 len = std::sqrt(along.x * along.x + along.y * along.y + along.z * along.z);
        const f32 pitch = c.pitch * MATHS_DEG_TO_RAD, yaw = c.yaw * MATHS_DEG_TO_RAD;
        expectNear({along.x / len, along.y / len, along.z / len},
                   {std::cos(pitch) * std::sin(yaw), -std::sin(pitch), std::cos(pitch) * std::cos(yaw)},
                   "the lens ahead of the pivot along the head's angles");
        f32 look[3];
        ASSERT_TRUE(propWatcherLookPoint(p, look));
        expectNear({look[0], look[1], look[2]}, world(p, bones_[2], lens), "the look point is the drawn lens");
        Vector3 out;
        ASSERT_TRUE(propLensPoint(p, &out));
        expectNear(out, {look[0], look[1], look[2]}, "the cameras' lens point");
        f32 lp = 0.0f, ly = 0.0f;
        propLensAngles(p, &lp, &ly);
        EXPECT_EQ(lp, c.pitch);
        EXPECT_EQ(ly, c.yaw);
    }
}

TEST_F(WatcherHead, ALensNeedsTheLookPointFlagAndASecondPoint) {
    PropRecord* plain = posed(0, 0.0f);
    ASSERT_NE(plain, nullptr);
    f32 look[3] = {7.0f, 7.0f, 7.0f};
    EXPECT_FALSE(propWatcherLookPoint(plain, look));
    EXPECT_EQ(look[0], 7.0f) << "left as it was";
    Vector3 out;
    EXPECT_FALSE(propLensPoint(plain, &out));
    EXPECT_FALSE(propLensPoint(nullptr, &out));
    f32 lp = 1.0f, ly = 1.0f;
    propLensAngles(nullptr, &lp, &ly);
    EXPECT_EQ(lp, 0.0f);
    EXPECT_EQ(ly, 0.0f);
    PropRecord* lensed = posed(WATCHER_LOOK_POINT, 0.0f);
    obPart(propGetDef(DEF_WATCHER)->model.get(), 0)->pointCount = 1;
    EXPECT_FALSE(propWatcherLookPoint(lensed, look)) << "only a pivot: no lens";
}

TEST_F(WatcherHead, TheLateTickPosesAgainOnlyWhenUnposedOrLookedThrough) {
    PropRecord* p = posed(WATCHER_POSE_PART, 0.0f);
    ASSERT_NE(p, nullptr);
    WatcherRecord* w = propWatcherOf(p);
    p->model->partMask |= 0x100;
    propCallHandler(p, PROP_SLOT_MATRIX, 0);
    EXPECT_EQ(p->model->partMask & 0x100u, 0u) << "the pose part goes once the pose is built";
    EXPECT_NE(p->frameFlags & 0x80u, 0u);
    const Matrix4 built = bones_[2];
    // Posed this frame: the sweep turns the head, the bones wait for the next frame's pose.
    ticks(p, 20);
    EXPECT_EQ(std::memcmp(&bones_[2], &built, sizeof built), 0);
    // Looked through from a console: each tick poses the head as it now turns.
    w->timerOn = 1;
    ticks(p, 20);
    Matrix4 expected;
    mtxRotationEuler(&expected, w->pitch * MATHS_DEG_TO_RAD, w->yaw * MATHS_DEG_TO_RAD, 0.0f);
    const Vector3 ahead = {0.0f, 0.0f, 1.0f};
    expectNear(obVectorOut(&bones_[2], ahead), obVectorOut(&expected, ahead), "the turn of this tick");
    // Unposed this frame (a new frame clears the word): the late tick poses it.
    w->timerOn = 0;
    p->frameFlags = 0;
    ticks(p, 5);
    mtxRotationEuler(&expected, w->pitch * MATHS_DEG_TO_RAD, w->yaw * MATHS_DEG_TO_RAD, 0.0f);
    expectNear(obVectorOut(&bones_[2], ahead), obVectorOut(&expected, ahead), "posed by the late tick");
    // A frozen pose is left alone.
    const Matrix4 kept = bones_[2];
    p->flags |= PROP_FLAG_POSE_FROZEN;
    w->yaw += 10.0f;
    propCallHandler(p, PROP_SLOT_MATRIX, 0);
    EXPECT_EQ(std::memcmp(&bones_[2], &kept, sizeof kept), 0);
}

}  // namespace
