// The use choice among cupboards around a user, and what the level set-up settles of props
// resting on others.
#include "props/proplevel_fixture.h"

#include "props/propint.h"
#include "props/propuse.h"

#include <cmath>

namespace {

constexpr u32 CUPBOARD = 0x200000;

void useNothing(PropRecord*, i32) {}

class PropUse : public PropLevelFixture {
protected:
    PropRecord* make(u32 type, f32 x, f32 y, f32 z, bool usable = true) {
        const f32 at[3] = {x, y, z};
        PropRecord* p = propCreateOfType(type, 1, at, nullptr, nullptr, 0, 0);
        if (p && usable) propSetCallback(p, PROP_CALLBACK_USE, useNothing);
        return p;
    }
};

// The user at the origin faces +z (yaw 0).
TEST_F(PropUse, ThirdPersonChoiceTable) {
    PropRecord* user = make(1, 0, 0, 0, false);
    ASSERT_NE(user, nullptr);
    struct Case {
        const char* what;
        f32 ax, az, bx, bz;   // two candidates
        i32 winner;           // 0 a, 1 b, -1 none
    };
    const Case cases[] = {
        {"equal distance: the better facing wins", 0.6f, 1.0f, 0.0f, 1.166f, 1},
        {"equal facing: the first in the list", -0.5f, 1.0f, 0.5f, 1.0f, 0},
        {"nearer at the same facing", 0.0f, 1.4f, 0.0f, 0.8f, 1},
        {"behind the user: none", 0.0f, -1.0f, 1.0f, -0.5f, -1},
        {"beyond the range: none", 0.0f, 1.6f, 0.0f, 2.0f, -1},
    };
    for (const Case& c : cases) {
        propReset();
        user = make(1, 0, 0, 0, false);
        PropRecord* a = make(CUPBOARD, c.ax, 0, c.az);
        PropRecord* b = make(CUPBOARD, c.bx, 0, c.bz);
        PropRecord* got = propFindUsable(user);
        EXPECT_EQ(got, c.winner < 0 ? nullptr : c.winner == 0 ? a : b) << c.what;
    }
}

TEST_F(PropUse, RangeFacingAndTypesOfTheThirdPersonChoice) {
    PropRecord* user = make(1, 0, 0, 0, false);
    PropRecord* p = make(CUPBOARD, 0, 0, 1.5f);
    ASSERT_EQ(p->useRangeSq, 2.25f);
    EXPECT_EQ(propFindUsable(user), p) << "|d|^2 equal to the range still qualifies";
    p->useRangeSq = 2.2499f;
    EXPECT_EQ(propFindUsable(user), nullptr);
    p->useRangeSq = 2.25f;
    // On the user's own centre the facing counts as full: chosen, not lost to a NaN.
    p->position[2] = 0.0f;
    EXPECT_EQ(propFindUsable(user), p);
    // Other types in the usable list are not offered; neither are switches nor doors whose
    // records do not offer them.
    propReset();
    user = make(1, 0, 0, 0, false);
    make(1, 0, 0, 1);
    make(PROP_TYPE_DOOR, 0, 0, 1);
    make(0x20000, 0, 0, 1);
    EXPECT_EQ(propFindUsable(user), nullptr);
    EXPECT_TRUE(propLeftToThirdPerson(make(0x20000, 5, 0, 5, false)));
    EXPECT_TRUE(propLeftToThirdPerson(make(CUPBOARD, 5, 0, 5, false)));
    EXPECT_FALSE(propLeftToThirdPerson(make(1, 5, 0, 5, false)));
}

// The one walk for both answers gives what the two choices give apart, over random crowds of
// cupboards and other usable objects about a turning user (in reach or not, faced or not, some
// behind others): the cupboard when there is one, else the other object, and no other object
// when it is not asked for.
TEST_F(PropUse, OneWalkAnswersAsTheTwoChoicesApart) {
    u32 seed = 11;
    auto next = [&] { return seed = seed * 1103515245u + 12345u, seed >> 16; };
    auto coord = [&] { return static_cast<f32>(next() % 400) / 100.0f - 2.0f; };
    i32 owned = 0, others = 0, none = 0;
    for (i32 round = 0; round < 300; ++round) {
        propReset();
        PropRecord* user = make(1, 0, 0, 0, false);
        ASSERT_NE(user, nullptr);
        user->yaw = static_cast<f32>(next() % 360);
        const i32 cupboards = static_cast<i32>(next() % 3), plain = static_cast<i32>(next() % 4);
        for (i32 i = 0; i < cupboards; ++i) make(CUPBOARD, coord(), 0, coord());
        for (i32 i = 0; i < plain; ++i) make(1, coord(), 0, coord());
        propRebuildRoomLists();
        PropRecord* own = propFindUsable(user);
        PropRecord* other = own ? nullptr : propFindUsableObject(user);
        PropRecord* object = reinterpret_cast<PropRecord*>(&seed);  // written either way
        ASSERT_EQ(propFindUsableOrObject(user, &object), own) << "round " << round;
        ASSERT_EQ(object, other) << "round " << round;
        ASSERT_EQ(propFindUsableOrObject(user, nullptr), own) << "round " << round;
        (own ? owned : other ? others : none) += 1;
    }
    EXPECT_GT(owned, 20);
    EXPECT_GT(others, 20);
    EXPECT_GT(none, 20);
}

TEST_F(PropUse, SetUpStacksAPropOnTheOneBelowOnce) {
    // A crate on the floor (no room here: floors stay as sampled) and two on top of it.
    PropRecord* base = make(1, 0, 0, 0, false);
    PropRecord* top = make(1, 0.1f, 1.0f, 0.1f, false);
    PropRecord* other = make(1, -0.1f, 1.0f, 0.0f, false);
    for (PropRecord* p : {base, top, other}) {
        p->halfExtents[0] = p->halfExtents[1] = p->halfExtents[2] = 0.5f;
        p->centreOffset[1] = 0.5f;
        p->floorHeight = 0.0f;
        p->room = 1;
    }
    // Resting: 0.04 above the floor counts, 0.06 does not.
    top->floorHeight = 0.96f;
    EXPECT_TRUE(propRestsOnFloor(top));
    top->floorHeight = 0.94f;
    EXPECT_FALSE(propRestsOnFloor(top));
    top->floorHeight = 0.0f;
    EXPECT_FALSE(propRestsOnFloor(top));
}

TEST_F(PropUse, AnimationEndHooksAnswerAndIgnoreOtherAnimations) {
    PropRecord* p = make(1, 0, 0, 0, false);
    EXPECT_FALSE(propCallAnimEndHook(p, 5)) << "neither a callback nor a type handler";
    static i32 s_seen;
    s_seen = 0;
    propSetCallback(p, PROP_CALLBACK_ANIM_ENDED, [](PropRecord*, i32 arg) {
        s_seen = reinterpret_cast<const PropAnimEnded*>(static_cast<uptr>(static_cast<u32>(arg)))->animation;
    });
    EXPECT_TRUE(propCallAnimEndHook(p, 5));
    EXPECT_EQ(s_seen, 5);
    // Without an instance playing it, a notice is ignored.
    s_seen = 0;
    propOnAnimEnd(p, 7);
    EXPECT_EQ(s_seen, 0);
    propSetCallback(p, PROP_CALLBACK_ANIM_ENDED, nullptr);
    // The type's handler answers through its result.
    propRegisterHandler(1, PROP_SLOT_ANIM_ENDED, [](PropRecord*, uptr) -> u32 { return 0; });
    EXPECT_FALSE(propCallAnimEndHook(p, 5));
    propRegisterHandler(1, PROP_SLOT_ANIM_ENDED, [](PropRecord*, uptr) -> u32 { return 1; });
    EXPECT_TRUE(propCallAnimEndHook(p, 5));
}

}  // namespace

#include "camera/camera.h"
#include "core/maths.h"
#include "core/view.h"
#include "props/propscreen.h"

namespace {

// A projection whose w is the world z: corners with z <= 0 lie at or behind the eye.
Matrix4 s_depthIsW;

TEST_F(PropUse, ScreenRectLeavesOutCornersBehindTheEye) {
    mtxIdentity(&s_depthIsW);
    s_depthIsW.m[11] = 1.0f;
    s_depthIsW.m[15] = 0.0f;
    static CameraRecord cam;
    cam.viewProjection = &s_depthIsW;
    CameraRecord* saved = currentCamera;
    currentCamera = &cam;
    PropRecord* p = make(1, 0, 0, 0, false);
    p->clipRect[0] = p->clipRect[1] = 0.0f;
    p->clipRect[2] = p->clipRect[3] = 5000.0f;
    p->halfExtents[0] = p->halfExtents[1] = p->halfExtents[2] = 1.0f;
    const Viewport& v = *g_viewCurrent;
    struct Case {
        const char* what;
        f32 z;
        bool empty;
        f32 depth;
        f32 nearW;  // the nearest corners in front bound the rectangle
    };
    const Case cases[] = {
        {"in front: w 1 and 3", 2.0f, false, (4 * 1.0f + 4 * (1.0f / 3.0f)) / 8.0f, 1.0f},
        {"straddling the eye: the near corners left out", 0.5f, false, (4 * 1.0f + 4 / 1.5f) / 8.0f, 1.5f},
        {"touching the eye: w 0 adds no depth", 1.0f, false, (4 * 0.5f) / 8.0f, 2.0f},
        {"wholly behind", -2.0f, true, (4 * 1.0f + 4 * (1.0f / 3.0f)) / 8.0f, 0.0f},
    };
    for (const Case& c : cases) {
        p->position[2] = c.z;
        f32 r[4];
        const f32 depth = propGetScreenRect(p, r);
        EXPECT_NEAR(depth, c.depth, 1e-5f) << c.what;
        for (f32 x : r) EXPECT_TRUE(std::isfinite(x)) << c.what;
        if (c.empty) {
            EXPECT_EQ(r[0], 5000.0f) << c.what;
            EXPECT_EQ(r[2], 0.0f) << c.what;
            continue;
        }
        const f32 w = c.nearW;
        EXPECT_NEAR(r[0], static_cast<f32>(v.centreX) - static_cast<f32>(v.halfWidth) / w, 1e-2f) << c.what;
        EXPECT_NEAR(r[2], static_cast<f32>(v.centreX) + static_cast<f32>(v.halfWidth) / w, 1e-2f) << c.what;
    }
    currentCamera = saved;
}

}  // namespace
