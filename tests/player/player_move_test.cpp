// The player's body on the sample level: the move-mode dispatch, on-foot movement against the
// floors of room 1 (its steps, ramps, slide slope, low passage, crawl space and ledge), the
// fall, the landing and death, the floor posture and the small queries.
#include "player/player_fixture.h"

#include "anim/anim.h"
#include "camera/camera.h"
#include "character/chrmove.h"
#include "character/chrplayerstandin.h"
#include "core/ctrl.h"
#include "core/gamesetup.h"
#include "mkdata/sample_mission.h"
#include "mkdata/sample_walkway.h"
#include "player/playerdamage.h"
#include "player/playergunhands.h"
#include "props/door.h"
#include "props/propbodystandin.h"
#include "world/floor.h"
#include "world/move.h"

#include <cfloat>
#include <cmath>
#include <cstring>
#include <vector>

namespace {

std::vector<i32>& ran() {
    static std::vector<i32> v;
    return v;
}
bool& cupboardLeaves() {
    static bool b;
    return b;
}

i32 recordHandler(i32 h) {
    if (h == PLAYER_HANDLER_ROOT_MOTION) return 0;
    ran().push_back(h);
    if (h == PLAYER_HANDLER_CUPBOARD && cupboardLeaves()) playerSetMovemode(currentPlayer, PLAYER_MOVE_NORMAL);
    return 0;
}

// A flat or sloped floor face in memory: three vertices, the slope rising along +x.
struct TestFace {
    FloorFace head;
    FloorVertex v[3];
};
TestFace testFace(f32 degrees, u16 flags) {
    TestFace f{};
    f.head.vertexCount = 3;
    f.head.flags = flags;
    const f32 rise = std::tan(degrees * 3.14159265f / 180.0f);
    f.v[0] = {0.0f, 0.0f, 0.0f, 0, 0, 0};
    f.v[1] = {1.0f, rise, 0.0f, 0, 0, 0};
    f.v[2] = {1.0f, rise, 1.0f, 0, 0, 0};
    return f;
}

constexpr i32 ANIM_WALK = 78;

class PlayerMove : public PlayerOnFoot {
protected:
    void TearDown() override {
        playerSetHandlerListener(nullptr);
        bodyCreateSetListenerForTests(nullptr);
        PlayerOnFoot::TearDown();
    }
    // One on-foot step with the animation's forward root travel `step` (units per tick).
    void walk(f32 step) {
        ModelInstance* m = p_->model;
        m->trackA.rootDelta[2] = m->trackB.rootDelta[2] = step;
        const f32 yaw = r_->facing * MATHS_DEG_TO_RAD;
        const f32 f[2] = {std::sin(yaw), std::cos(yaw)}, s[2] = {-f[1], f[0]};
        const f32 stick[2] = {0.0f, 0.0f};
        Vector3 n = r_->pos;
        playerMovemodeNormal(&n, stick, 0.0f, s, f, 0.0f);
    }
    // The move step as the tick runs it, with no stick.
    void moveStep() {
        const f32 f[2] = {0.0f, 1.0f}, s[2] = {-1.0f, 0.0f}, z[2] = {0.0f, 0.0f};
        Vector3 n = r_->pos;
        playerMoveStep(&n, z, z, 0.0f, 0.0f, 0.0f, s, f, 0.0f);
    }
};

// ---- Dispatch ---------------------------------------------------------------------------------

TEST_F(PlayerMove, EachModeRunsItsHandlersInOrder) {
    playerSetHandlerListener(recordHandler);
    constexpr i32 N = PLAYER_HANDLER_NORMAL;
    struct Case {
        u32 mode;
        bool cupboardLeaves;
        i32 channel;  // the channel's stage
        std::vector<i32> want;
    };
    const Case cases[] = {
        {PLAYER_MOVE_NORMAL, false, 0, {N}},
        {PLAYER_MOVE_FALL, false, 0, {PLAYER_HANDLER_FALL}},
        {PLAYER_MOVE_CONSOLE, false, 0, {PLAYER_HANDLER_CONSOLE}},
        {PLAYER_MOVE_HELD_A, false, 0, {}},
        {PLAYER_MOVE_HELD_B, false, 0, {}},
        {PLAYER_MOVE_NORMAL | PLAYER_MOVE_FALL, false, 0, {}},  // two bits: no handler
        {PLAYER_MOVE_LADDER, false, 0, {PLAYER_HANDLER_LADDER_HANG}},
        {PLAYER_MOVE_HANG, false, 0, {PLAYER_HANDLER_LADDER_HANG}},
        {PLAYER_MOVE_WALK_TO, false, 0, {PLAYER_HANDLER_WALK_TO}},
        {PLAYER_MOVE_CUPBOARD, false, 0, {PLAYER_HANDLER_CUPBOARD, N}},  // no cupboard: back on foot
        {PLAYER_MOVE_CUPBOARD, true, 0, {PLAYER_HANDLER_CUPBOARD, N}},  // on foot in the same tick
        {PLAYER_MOVE_MELEE, false, 0, {N, PLAYER_HANDLER_MELEE}},
        {PLAYER_MOVE_FIRST_PERSON, false, 0, {PLAYER_HANDLER_FIRST_PERSON}},
        {PLAYER_MOVE_KNIFE, false, 0, {N, PLAYER_HANDLER_KNIFE}},
        {PLAYER_MOVE_TERMINAL, false, 0, {PLAYER_HANDLER_TERMINAL}},
        {PLAYER_MOVE_READING, false, 0, {PLAYER_HANDLER_READING}},
        {PLAYER_MOVE_ON_GROUND, false, 0, {PLAYER_HANDLER_ON_GROUND}},
        {PLAYER_MOVE_REMOTE, false, 0, {}},
        {PLAYER_MOVE_BODY_LEFT, false, 0, {N}},
        {PLAYER_MOVE_CHANNEL, false, 8, {N, PLAYER_HANDLER_CHANNEL}},      // healing let go: left, but r = 0
        {PLAYER_MOVE_CHANNEL, false, 7, {N, PLAYER_HANDLER_CHANNEL, N}},   // no blast playing: left and r = 1
        {PLAYER_MOVE_CHANNEL, false, 12, {N, PLAYER_HANDLER_CHANNEL}},     // no stage: r = 1, still channelling
    };
    for (const Case& k : cases) {
        place(3.0f, 0.0f, 5.0f, 180.0f);
        r_->moveMode = k.mode;
        cupboardLeaves() = k.cupboardLeaves;
        r_->moveModeTimer = k.channel;
        ran().clear();
        moveStep();
        EXPECT_EQ(ran(), k.want) << std::hex << k.mode << " " << k.channel;
    }
    const f32 z[2] = {0.0f, 0.0f};
    Vector3 n;
    r_->moveMode = PLAYER_MOVE_HELD_B;
    EXPECT_EQ(playerMovemodeDispatch(&n, z, z, 0, 0, 0, z, z, 0), 0);
    r_->moveMode = PLAYER_MOVE_REMOTE;
    EXPECT_EQ(playerMovemodeDispatch(&n, z, z, 0, 0, 0, z, z, 0), 1);
}

// A pending aligned action freezes every mode but the walk to a stand point; a falling player
// is then marked as falling. Root motion still runs.
TEST_F(PlayerMove, APendingActionFreezesAllButTheWalkToAPoint) {
    playerSetHandlerListener([](i32 h) {
        ran().push_back(h);
        return 0;
    });
    for (const u32 mode : {PLAYER_MOVE_NORMAL, PLAYER_MOVE_FALL, PLAYER_MOVE_MELEE, PLAYER_MOVE_WALK_TO}) {
        place(3.0f, 0.0f, 5.0f, 180.0f);
        r_->moveMode = mode;
        r_->actionAnim = 406;
        ran().clear();
        moveStep();
        const std::vector<i32> want = mode == PLAYER_MOVE_WALK_TO
                                          ? std::vector<i32>{PLAYER_HANDLER_WALK_TO, PLAYER_HANDLER_ROOT_MOTION}
                                          : std::vector<i32>{PLAYER_HANDLER_ROOT_MOTION};
        EXPECT_EQ(ran(), want) << std::hex << mode;
        EXPECT_EQ((r_->flags & PLAYER_FLAG_FALLING) != 0, mode == PLAYER_MOVE_FALL) << std::hex << mode;
    }
    r_->actionAnim = 0;
}

// ---- On foot --------------------------------------------------------------------------------

// Off the 0.3 step the drop is snapped and summed; off the 0.31 step the player falls.
TEST_F(PlayerMove, StepsOfThreeTenthsSnapAndDeeperOnesFall) {
    using namespace mkdata;
    struct Case {
        SampleFlatFace step;
        bool falls;
    };
    for (const Case& k : {Case{SAMPLE_STEP_LOW, false}, Case{SAMPLE_STEP_HIGH, true}}) {
        const f32 x = (k.step.x0 + k.step.x1) * 0.5f;
        place(x, k.step.y, k.step.z1 - 0.2f, 0.0f);  // facing +z, towards the edge
        ASSERT_NEAR(c_->floorHeight, k.step.y, 1e-4f);
        for (i32 i = 0; i < 10 && r_->moveMode == PLAYER_MOVE_NORMAL; ++i) walk(0.05f);
        EXPECT_GT(r_->pos.z, k.step.z1) << k.step.y;
        EXPECT_EQ(r_->moveMode == PLAYER_MOVE_FALL, k.falls) << k.step.y;
        EXPECT_EQ((r_->flags & PLAYER_FLAG_FALLING) != 0, k.falls) << k.step.y;
        if (!k.falls) {
            EXPECT_NEAR(r_->pos.y, 0.0f, 1e-4f);
            EXPECT_NEAR(r_->stepHeightSum, 0.3f, 1e-4f);
            EXPECT_NEAR(r_->eye.y, r_->eyeHeight, 1e-4f);
        }
    }
}

// A step up is climbed by the mover; the summed height then goes down by the rise.
TEST_F(PlayerMove, WalksUpTheStep) {
    using namespace mkdata;
    // From the step's open -x side: a tumbling crate of the level stands by its +z edge.
    place(SAMPLE_STEP_LOW.x0 - 0.4f, 0.0f, 1.0f, 90.0f);  // facing +x, towards the step
    for (i32 i = 0; i < 12; ++i) walk(0.05f);
    EXPECT_GT(r_->pos.x, SAMPLE_STEP_LOW.x0);
    EXPECT_NEAR(r_->pos.y, 0.3f, 1e-4f);
    EXPECT_EQ(r_->moveMode, PLAYER_MOVE_NORMAL);
    EXPECT_NEAR(r_->stepHeightSum, -0.3f, 1e-4f);
}

// On the slide slope the body slides downhill by dt x walkSpeed / 60 a tick; a flat face
// flagged as a slide surface does not slide.
TEST_F(PlayerMove, SlideSlopeSlidesAndAFlatSlideFaceDoesNot) {
    using namespace mkdata;
    place(9.5f, 1.0f, 8.0f, 0.0f);
    ASSERT_NE(c_->floor.get(), nullptr);
    ASSERT_TRUE(static_cast<const FloorFace*>(c_->floor.get())->flags & PLAYER_FLOOR_SLIDE);
    const f32 x0 = r_->pos.x;
    walk(0.0f);
    // downhill is -x; the slope rule takes its share off the slide
    EXPECT_LT(r_->pos.x, x0 - 0.25f * r_->walkSpeed / 60.0f);
    EXPECT_NEAR(r_->pos.z, 8.0f, 1e-3f);
    static TestFace flat;
    flat = testFace(0.0f, PLAYER_FLOOR_SLIDE | 0x10);
    place(3.0f, 0.0f, 5.0f, 0.0f);
    c_->floor = &flat.head;
    walk(0.0f);
    EXPECT_FLOAT_EQ(r_->pos.x, 3.0f);
    EXPECT_FLOAT_EQ(r_->pos.z, 5.0f);
}

// The slope rule: 5 degrees or less is flat; a step up a 12.1-degree face climbs, down it
// descends, across it is across and barely scaled.
TEST_F(PlayerMove, SlopeKinds) {
    static TestFace gentle, steep;
    gentle = testFace(5.0f, 0);
    steep = testFace(12.1f, 0);
    struct Case {
        FloorFace* face;
        f32 dx, dz;
        u32 kind;
    };
    const Case cases[] = {
        {&gentle.head, 0.1f, 0.0f, PLAYER_SLOPE_FLAT},
        {&steep.head, 0.1f, 0.0f, PLAYER_SLOPE_UP},     // +x climbs
        {&steep.head, -0.1f, 0.0f, PLAYER_SLOPE_DOWN},
        {&steep.head, 0.0f, 0.1f, PLAYER_SLOPE_ACROSS},
        {&steep.head, 0.0f, 0.0f, PLAYER_SLOPE_FLAT},   // no step
    };
    for (const Case& k : cases) {
        c_->floor = k.face;
        f32 step[3] = {k.dx, 0.0f, k.dz};
        EXPECT_EQ(playerSlopeMove(step), k.kind) << k.dx << " " << k.dz;
        if (k.kind == PLAYER_SLOPE_UP) {
            EXPECT_NEAR(std::fabs(step[0]), 0.1f * 12.1f / 90.0f, 1e-3f);
        }
        if (k.kind == PLAYER_SLOPE_ACROSS) {
            EXPECT_LT(std::fabs(step[0]) + std::fabs(step[2]), 1e-4f);
        }
    }
    c_->floor = &steep.head;
    EXPECT_EQ(playerFloorIsSteep(), 1u);
    c_->floor = &gentle.head;
    EXPECT_EQ(playerFloorIsSteep(), 0u);
    static TestFace twelve;
    twelve = testFace(11.99f, 0);
    c_->floor = &twelve.head;
    EXPECT_EQ(playerFloorIsSteep(), 0u);
}

// A normal whose y lies a little above 1 (unnormalised data) and a face without area neither
// give NaN: both count as flat.
TEST_F(PlayerMove, BadFloorNormalsCountAsFlat) {
    static TestFace degenerate;
    degenerate = testFace(0.0f, 0);
    degenerate.v[2] = degenerate.v[1];  // no area
    c_->floor = &degenerate.head;
    EXPECT_EQ(playerFloorIsSteep(), 0u);
    f32 step[3] = {0.1f, 0.0f, 0.0f};
    EXPECT_EQ(playerSlopeMove(step), PLAYER_SLOPE_FLAT);
    EXPECT_FALSE(std::isnan(playerFloorSlope(&degenerate.head)));
    EXPECT_FLOAT_EQ(playerFloorSlope(&degenerate.head), 0.0f);
}

// In the aiming posture nothing moves, not even the eye's bob; with no ticks the root travel
// still moves the body (it is per tick of animation) but nothing presses it down.
TEST_F(PlayerMove, AimingPostureAndTheTicklessFrame) {
    place(3.0f, 0.0f, 5.0f, 180.0f);
    r_->flags = PLAYER_FLAG_AIM_POSTURE;
    r_->bob = -0.2f;
    c_->fallSpeed = -0.1f;
    walk(0.1f);
    EXPECT_FLOAT_EQ(r_->pos.z, 5.0f);
    EXPECT_FLOAT_EQ(r_->bob, -0.2f);
    place(3.0f, 0.0f, 5.0f, 180.0f);
    setTicks(0);
    walk(0.1f);
    EXPECT_NEAR(r_->pos.z, 4.9f, 1e-4f);
    EXPECT_FLOAT_EQ(r_->pos.y, 0.0f);
    EXPECT_EQ(r_->moveMode, PLAYER_MOVE_NORMAL);
}

// However hard the landing, the eye stays at least 0.3 above the feet.
TEST_F(PlayerMove, TheEyeNeverDropsBelowThreeTenths) {
    place(3.0f, 0.0f, 5.0f, 180.0f);
    r_->eyeHeight = 0.35f;
    for (i32 i = 0; i < 30; ++i) {
        c_->fallSpeed = -5.0f;
        walk(0.0f);
        EXPECT_GE(r_->eyeHeight + r_->bob, 0.3f - 1e-6f) << i;
    }
    EXPECT_LT(r_->bob, 0.0f);
    EXPECT_NEAR(r_->eye.y, r_->pos.y + 0.3f, 1e-5f);
}

// Crouching into the crawl space for more than 25 ticks starts a crawl; after more than 120
// ticks of crawling, out of any crawl space, the player crouches again with "crawltocrch".
TEST_F(PlayerMove, CrouchToCrawlAndBack) {
    using namespace mkdata;
    place(0.8f, 0.0f, SAMPLE_CRAWL_SPACE.z0 - 0.6f, 0.0f);  // facing the crawl space
    r_->flags = PLAYER_FLAG_CROUCH;
    r_->lookDir = {0.0f, 0.0f, 1.0f};
    r_->secondContact = 1;
    for (i32 t = 1; t <= 25; ++t) {
        Vector3 n = r_->pos;
        playerUpdateCrouchCrawl(&n, nullptr, 0, nullptr, nullptr, 0, &n);
        ASSERT_TRUE(r_->flags & PLAYER_FLAG_CROUCH) << t;
    }
    Vector3 n = r_->pos;
    playerUpdateCrouchCrawl(&n, nullptr, 0, nullptr, nullptr, 0, &n);
    EXPECT_TRUE(r_->flags & PLAYER_FLAG_CRAWL);
    EXPECT_FALSE(r_->flags & PLAYER_FLAG_CROUCH);
    // Without the second contact the wish never grows.
    r_->flags = PLAYER_FLAG_CROUCH;
    r_->secondContact = 0;
    for (i32 t = 0; t < 40; ++t) playerUpdateCrouchCrawl(&n, nullptr, 0, nullptr, nullptr, 0, &n);
    EXPECT_TRUE(r_->flags & PLAYER_FLAG_CROUCH);

    place(3.0f, 0.0f, 5.0f, 180.0f);
    r_->flags = PLAYER_FLAG_CRAWL;
    r_->movementWords[0] = 0;
    r_->actionAnim = 0;
    for (i32 t = 1; t <= 120; ++t) {
        playerUpdateCrawl();
        ASSERT_TRUE(r_->flags & PLAYER_FLAG_CRAWL) << t;
    }
    playerUpdateCrawl();
    EXPECT_TRUE(r_->flags & PLAYER_FLAG_CROUCH);
    EXPECT_FALSE(r_->flags & PLAYER_FLAG_CRAWL);
    EXPECT_EQ(r_->actionAnim, 232u);
    EXPECT_EQ(r_->actionFlags, 256u | 0x80000000u);
}

// The low passage forces a crouch, the crawl space a crawl; a crouch on the crawl space turns
// into a crawl; no floor at all ends both.
TEST_F(PlayerMove, FloorPostureFlags) {
    using namespace mkdata;
    struct Case {
        f32 x, z;
        u32 before, after;
    };
    const f32 lowZ = (SAMPLE_LOW_PASSAGE.z0 + SAMPLE_LOW_PASSAGE.z1) * 0.5f;
    const f32 crawlZ = (SAMPLE_CRAWL_SPACE.z0 + SAMPLE_CRAWL_SPACE.z1) * 0.5f;
    const Case cases[] = {
        {0.8f, lowZ, 0, PLAYER_FLAG_CROUCH},
        {0.8f, crawlZ, 0, PLAYER_FLAG_CRAWL},
        {0.8f, crawlZ, PLAYER_FLAG_CROUCH, PLAYER_FLAG_CRAWL},
        {3.0f, 5.0f, PLAYER_FLAG_CROUCH, PLAYER_FLAG_CROUCH},
        {0.8f, lowZ, PLAYER_FLAG_COVER, PLAYER_FLAG_COVER},
    };
    for (const Case& k : cases) {
        place(k.x, 0.0f, k.z, 0.0f);
        r_->flags = k.before;
        playerUpdateFloorPosture();
        EXPECT_EQ(r_->flags & (PLAYER_FLAG_CROUCH | PLAYER_FLAG_CRAWL | PLAYER_FLAG_COVER), k.after) << k.x << " " << k.z;
    }
    r_->flags = PLAYER_FLAG_CROUCH;
    c_->floor = nullptr;
    playerUpdateFloorPosture();
    EXPECT_EQ(r_->flags & (PLAYER_FLAG_CROUCH | PLAYER_FLAG_CRAWL), 0u);
}

// Standing up from a crawl straightens the body by 2 degrees a tick.
TEST_F(PlayerMove, TheBodySettlesTwoDegreesATick) {
    place(3.0f, 0.0f, 5.0f, 0.0f);
    p_->rotationMode = 2;
    p_->pitch = 5.0f;
    p_->roll = -3.0f;
    playerSettleBodyTilt();
    EXPECT_FLOAT_EQ(p_->pitch, 3.0f);
    EXPECT_FLOAT_EQ(p_->roll, -1.0f);
    playerSettleBodyTilt();
    EXPECT_FLOAT_EQ(p_->pitch, 1.0f);
    EXPECT_FLOAT_EQ(p_->roll, 0.0f);
    EXPECT_EQ(p_->rotationMode, 2);
    playerSettleBodyTilt();
    EXPECT_FLOAT_EQ(p_->pitch, 0.0f);
    EXPECT_EQ(p_->rotationMode, 1);
    // Crawling on the steep ramp tilts the body towards its slope, at most 1.5 a tick.
    using namespace mkdata;
    place(7.3f, 0.3f, 9.0f, 90.0f);  // facing +x, uphill, clear of the crate stack at the ramp's foot
    r_->flags = PLAYER_FLAG_CRAWL;
    playerSettleBodyTilt();
    EXPECT_EQ(p_->rotationMode, 2);
    EXPECT_NEAR(std::fabs(p_->pitch), 1.5f, 1e-4f);
    for (i32 i = 0; i < 20; ++i) playerSettleBodyTilt();
    EXPECT_NEAR(std::fabs(p_->pitch), 12.1f, 0.2f);
}

// The cover wall and its linked cover faces are ignored for the move and released after it;
// a face the level data already ignores stays ignored; a zero-length cover wall is no wall.
TEST_F(PlayerMove, CoverFacesAreReleasedButPreIgnoredOnesStay) {
    static WallEdge wall, next, ignored, zero;
    wall = next = ignored = zero = WallEdge{};
    auto line = [](WallEdge& e, f32 x0, f32 x1, u32 flags) {
        e.flags = flags;
        e.a[0] = x0, e.a[1] = 0.0f, e.a[2] = 4.0f;
        e.b[0] = x1, e.b[1] = 2.0f, e.b[2] = 4.0f;
    };
    line(wall, 2.0f, 4.0f, PLAYER_WALL_COVER);
    line(next, 4.0f, 6.0f, PLAYER_WALL_COVER);
    line(ignored, 0.0f, 2.0f, PLAYER_WALL_COVER | PLAYER_WALL_IGNORED);
    wall.nextB = &next;
    next.nextA = &wall;
    wall.nextA = &ignored;
    ignored.nextB = &wall;
    place(3.0f, 0.0f, 4.6f, 180.0f);
    r_->flags = PLAYER_FLAG_COVER;
    r_->edge = &wall;
    walk(0.0f);
    EXPECT_FALSE(wall.flags & PLAYER_WALL_IGNORED);
    EXPECT_FALSE(next.flags & PLAYER_WALL_IGNORED);
    EXPECT_TRUE(ignored.flags & PLAYER_WALL_IGNORED);
    EXPECT_EQ(r_->moveMode, PLAYER_MOVE_NORMAL);
    line(zero, 3.0f, 3.0f, PLAYER_WALL_COVER);
    place(3.0f, 0.0f, 4.6f, 180.0f);
    r_->flags = PLAYER_FLAG_COVER;
    r_->coverState = 2;
    r_->edge = &zero;
    walk(0.0f);
    EXPECT_FALSE(std::isnan(r_->pos.x));
    EXPECT_NEAR(r_->pos.x, 3.0f, 1e-4f);
    EXPECT_EQ(r_->coverState, 2u);  // nothing measured along a wall without length
    r_->edge = nullptr;
    r_->flags = 0;
}

// ---- Falling, landing, death ------------------------------------------------------------------

// Losing the floor on a frame without ticks gives no fall speed (no division by zero).
TEST_F(PlayerMove, FloorLostOnATicklessFrame) {
    using namespace mkdata;
    place(7.5f, SAMPLE_LEDGE.y, SAMPLE_LEDGE.z1 - 0.05f, 0.0f);
    setTicks(0);
    const f32 yaw = 0.0f;
    const f32 f[2] = {std::sin(yaw), std::cos(yaw)}, s[2] = {-f[1], f[0]}, stick[2] = {1.0f, 0.0f};
    p_->model->trackA.rootDelta[2] = p_->model->trackB.rootDelta[2] = 0.2f;
    Vector3 n = r_->pos;
    playerMovemodeNormal(&n, stick, 0.1f, s, f, 0.1f);
    EXPECT_EQ(r_->moveMode, PLAYER_MOVE_FALL);
    EXPECT_FALSE(std::isnan(r_->fallVel.x) || std::isinf(r_->fallVel.z));
    EXPECT_FLOAT_EQ(r_->fallVel.z, 0.0f);
}

// Landing by height: rumble from above 2, full from 10; damage from above 6; none from a
// slide edge ("slideland") or as the spirit.
TEST_F(PlayerMove, LandingByHeight) {
    static WallEdge slideEdge;
    slideEdge = WallEdge{};
    slideEdge.flags = PLAYER_WALL_SLIDE_EDGE;
    struct Case {
        f32 h;
        bool slide, spirit;
        f32 rumble, health;
        i32 anim;
    };
    const f32 full = damagePlayerMaxHealth();
    const Case cases[] = {
        {2.0f, false, false, 0.0f, full, 406},
        {1.0f, false, false, 0.0f, full, 408},
        {6.0f, false, false, 4.0f / 12.0f, full, 406},
        {7.0f, false, false, 5.0f / 12.0f, full - 0.25f * full, 406},
        {10.0f, false, false, 1.0f, full - 1.0f * full, 0},  // dies
        {7.0f, true, false, 5.0f / 12.0f, full, 322},
        {7.0f, false, true, 5.0f / 12.0f, full, 406},
    };
    for (const Case& k : cases) {
        place(3.0f, 0.5f, 5.0f, 0.0f);
        p_->health = p_->maxHealth = full;
        r_->rumble = 0.0f;
        r_->moveMode = PLAYER_MOVE_FALL;
        r_->flags = PLAYER_FLAG_FALLING;
        r_->flags2 = k.spirit ? PLAYER_FLAG2_SPIRIT : 0;
        r_->edge = k.slide ? &slideEdge : nullptr;
        r_->fallVel = {0.0f, 0.0f, 0.0f};
        c_->fallStartHeight = k.h;
        c_->fallSpeed = -0.6f;
        r_->actionAnim = 0;
        Vector3 n;
        playerMovemodeFall(&n);
        EXPECT_NEAR(r_->rumble, k.rumble, 1e-5f) << k.h;
        EXPECT_NEAR(p_->health, k.health, 1e-5f) << k.h;
        EXPECT_EQ(r_->actionAnim, static_cast<u32>(k.anim)) << k.h;
        EXPECT_EQ(r_->moveMode, k.health > 0.0f ? PLAYER_MOVE_NORMAL : PLAYER_MOVE_DEAD) << k.h;
        EXPECT_FALSE(r_->flags & PLAYER_FLAG_FALLING);
        EXPECT_EQ(r_->edge.get(), nullptr);
        if (k.h >= 10.0f) {
            EXPECT_TRUE(animIsCurrent(p_, 410) || !animGetData(410)) << "landdie";
        }
        r_->flags2 = 0;
    }
}

// Killed while falling: the damage code's death entry leaves the falling player alone; the
// landing finds no health and runs the death.
TEST_F(PlayerMove, KilledWhileFallingDiesOnLanding) {
    place(3.0f, 2.0f, 5.0f, 0.0f);
    r_->moveMode = PLAYER_MOVE_FALL;
    p_->health = 0.0f;
    DamageRecord d;
    damageInit(&d);
    d.victim = p_;
    playerOnKilled(&d);
    EXPECT_EQ(r_->moveMode, PLAYER_MOVE_FALL);
    c_->fallStartHeight = 0.5f;
    c_->fallSpeed = 0.0f;
    for (i32 i = 0; i < 60 && r_->moveMode == PLAYER_MOVE_FALL; ++i) {
        Vector3 n;
        playerMovemodeFall(&n);
    }
    EXPECT_EQ(r_->moveMode, PLAYER_MOVE_DEAD);
    EXPECT_FLOAT_EQ(r_->radius, 1.5f);
    place(3.0f, 0.0f, 5.0f, 0.0f);
    r_->moveMode = PLAYER_MOVE_NORMAL;
    playerOnKilled(&d);
    EXPECT_EQ(r_->moveMode, PLAYER_MOVE_DEAD);  // standing: dies at once
}

// Dead: the respawn button does nothing for 120 ticks; with the respawn flag it then leaves a
// body and asks for the respawn, which the next tick runs. Without the flag nothing respawns;
// the automatic flag respawns after 180 ticks.
TEST_F(PlayerMove, DeadPlayerRespawns) {
    static i32 bodies;
    bodies = 0;
    bodyCreateSetListenerForTests([](PropRecord*) { ++bodies; });
    r_->controlMap.action[2] = 0x10;
    const u32 savedFlags = g_gameSetupCurrent.flags;
    CtrlRecord& pad = ctrlRecords[ctrlPadMap[0]];
    struct Case {
        u32 setup;
        bool press;
        i32 respawnTick;  // -1 never
    };
    const Case cases[] = {
        {0x10000, true, 120},
        {0x00000, true, -1},
        {0x30000, false, 180},
        {0x20000, false, -1},
    };
    for (const Case& k : cases) {
        place(20.0f, 1.0f, 5.0f, 0.0f);
        r_->moveMode = PLAYER_MOVE_DEAD;
        r_->respawnTimer = r_->respawnLock = 0;
        g_gameSetupCurrent.flags = (savedFlags & ~0x30000u) | k.setup;
        bodies = 0;
        i32 asked = -1;
        for (i32 t = 1; t <= 200 && asked < 0; ++t) {
            pad.pressed = k.press ? 0x10 : 0;
            Vector3 n;
            playerMovemodeDead(&n);
            if (*playerRespawnRequestWord(r_)) asked = t;
        }
        pad.pressed = 0;
        EXPECT_EQ(asked, k.respawnTick) << std::hex << k.setup;
        EXPECT_EQ(bodies, asked > 0 ? 1 : 0) << std::hex << k.setup;
        if (asked > 0) {
            Vector3 n;
            playerMovemodeDead(&n);
            EXPECT_EQ(r_->moveMode, PLAYER_MOVE_NORMAL) << std::hex << k.setup;
            EXPECT_FLOAT_EQ(r_->pos.x, 3.0f);
        }
    }
    g_gameSetupCurrent.flags = savedFlags;
}

// The dead eye sinks towards the crouch height; the partner record at rest cannot die.
TEST_F(PlayerMove, TheDeadEyeSinksAndTheRestingPartnerCannotDie) {
    place(3.0f, 0.0f, 5.0f, 0.0f);
    r_->moveMode = PLAYER_MOVE_DEAD;
    const f32 m0 = r_->headMargin;
    Vector3 n;
    playerMovemodeDead(&n);
    EXPECT_NEAR(r_->headMargin, m0 + (r_->standHeight - m0) / 75.0f, 1e-6f);
    for (i32 i = 0; i < 400; ++i) playerMovemodeDead(&n);
    EXPECT_NEAR(r_->standHeight + r_->bob - r_->headMargin, r_->crouchHeight, 1e-5f);
    EXPECT_EQ(r_->deathTicks, 401);

    start(2);
    PlayerRecord* partner = playerGet(1);
    ASSERT_EQ(partner->moveMode, PLAYER_MOVE_REMOTE);
    playerDie(partner, nullptr);
    EXPECT_EQ(partner->moveMode, PLAYER_MOVE_REMOTE);
}

// ---- Queries ----------------------------------------------------------------------------------

TEST_F(PlayerMove, PromptTexts) {
    struct Case {
        i32 level;
        u32 action, want;
    };
    const Case cases[] = {{SAMPLE_LEVEL, 1, 613}, {SAMPLE_LEVEL, 3, 614}, {SAMPLE_LEVEL, 6, 617},
                          {SAMPLE_LEVEL, 14, 0},  {60, 14, 679},          {67, 15, 678},
                          {SAMPLE_LEVEL, 54, 0},  {60, 55, 657},          {SAMPLE_LEVEL, 62, 662},
                          {SAMPLE_LEVEL, 69, 388}, {SAMPLE_LEVEL, 51, 4506}};
    const i32 saved = g_gameRunningLevel;
    for (const Case& k : cases) {
        g_gameRunningLevel = k.level;
        EXPECT_EQ(playerPromptText(k.action), k.want) << k.level << " " << k.action;
    }
    g_gameRunningLevel = SAMPLE_LEVEL;
    r_->actionSlots[0] = 1;
    r_->actionSlots[1] = 16;  // no row: unchanged
    r_->actionSlots[7] = 24;
    r_->actionSlots[10] = 14;  // a row with 0 off the training levels
    u32 o[7] = {7, 7, 7, 7, 7, 7, 7};
    playerPromptTexts(&o[0], &o[1], &o[2], &o[3], &o[4], &o[5], &o[6]);
    EXPECT_EQ(o[0], 613u);
    EXPECT_EQ(o[1], 7u);
    EXPECT_EQ(o[5], 621u);
    EXPECT_EQ(o[6], 0u);
    g_gameRunningLevel = saved;
}

TEST_F(PlayerMove, ActionRequestAndTheLeanRing) {
    static PropRecord object;
    struct Case {
        i32 since;
        PropRecord* obj;
        u32 want;
    };
    for (const Case& k : {Case{30, nullptr, 2}, Case{30, &object, 13}, Case{90, nullptr, 1}, Case{90, &object, 9}}) {
        r_->actionRequest = 0;
        r_->actionRequestTime = static_cast<i32>(gameLevelTicks) - k.since;
        playerRaiseActionRequest(r_, k.obj);
        EXPECT_EQ(r_->actionRequest, k.want) << k.since;
        playerRaiseActionRequest(r_, nullptr);  // pending: unchanged
        EXPECT_EQ(r_->actionRequest, k.want);
    }
    playerClearActionRequest(r_);
    EXPECT_EQ(r_->actionRequest, 0u);

    for (f32& v : r_->bodyLeanRing) v = 0.0f;
    r_->bodyLeanSum = r_->bodyLean = 0.0f;
    r_->bodyLeanIndex = 0;
    playerBodyLeanSample(r_, 15.0f);
    EXPECT_FLOAT_EQ(r_->bodyLean, 1.5f);
    playerBodyLeanSample(r_, 40.0f);
    EXPECT_FLOAT_EQ(r_->bodyLeanRing[1], 15.0f);
    for (i32 i = 0; i < 10; ++i) playerBodyLeanSample(r_, 15.0f);
    EXPECT_NEAR(r_->bodyLean, 15.0f, 1e-5f);
    EXPECT_EQ(r_->bodyLeanIndex, 2u);
}

TEST_F(PlayerMove, OccupancyAndTheFallStartOfRootMotion) {
    r_->moveMode = PLAYER_MOVE_NORMAL;
    r_->flags = 0;
    EXPECT_EQ(playerIsUnoccupied(r_), 1u);
    r_->flags = PLAYER_FLAG_CROUCH;
    EXPECT_EQ(playerIsUnoccupied(r_), 0u);
    r_->flags = 0;
    r_->moveMode = PLAYER_MOVE_LADDER;
    EXPECT_EQ(playerIsUnoccupied(r_), 0u);
    r_->moveMode = PLAYER_MOVE_NORMAL;
    r_->flags = PLAYER_FLAG_COVER | 0x400 | PLAYER_FLAG_CROUCH;
    static WallEdge e;
    r_->edge = &e;
    const Vector3 v = {0.1f, -1.0f, 0.2f};
    playerStartFallIfNoFloor(MOVE_ON_FLOOR, &v);
    EXPECT_EQ(r_->moveMode, PLAYER_MOVE_NORMAL);
    playerStartFallIfNoFloor(MOVE_HIT, &v);
    EXPECT_EQ(r_->moveMode, PLAYER_MOVE_FALL);
    EXPECT_EQ(r_->flags, PLAYER_FLAG_FALLING | PLAYER_FLAG_CROUCH);
    EXPECT_EQ(r_->edge.get(), nullptr);
    EXPECT_FLOAT_EQ(r_->fallVel.x, 0.1f);
    EXPECT_FLOAT_EQ(r_->fallVel.z, 0.2f);
}

// Control action 47 toggles the control style, but not while crawling.
TEST_F(PlayerMove, ViewButtonToggleTheStyleExceptCrawling) {
    r_->controlMap.action[47] = 0x20;
    CtrlRecord& pad = ctrlRecords[ctrlPadMap[0]];
    u32& style = r_->controlsBlock.get()[66];
    style = 1;
    pad.pressed = 0x20;
    playerViewButtons(0);
    EXPECT_EQ(style, 0u);
    playerViewButtons(0);
    EXPECT_EQ(style, 1u);
    r_->flags = PLAYER_FLAG_CRAWL;
    playerViewButtons(0);
    EXPECT_EQ(style, 1u);
    pad.pressed = 0;
    r_->flags = 0;
}

// ---- End to end ---------------------------------------------------------------------------

// Headless on the sample level: the player, pushed forward by its animation's root travel,
// walks off the ledge, falls and lands at its foot, on foot again.
TEST_F(PlayerMove, WalksOffTheLedgeFallsAndLands) {
    using namespace mkdata;
    place(9.2f, SAMPLE_LEDGE.y, SAMPLE_LEDGE.z1 - 0.5f, 0.0f);  // clear of the room's objects below
    runFrames(2);
    ASSERT_EQ(r_->moveMode, PLAYER_MOVE_NORMAL);
    ASSERT_NEAR(r_->pos.y, SAMPLE_LEDGE.y, 1e-3f);
    // The walk cycle is played by hand; a door peek in progress (waiting for a reach that never
    // plays, at the yard door) keeps the locomotion from choosing the cycle itself.
    ASSERT_NE(animGetData(ANIM_WALK), nullptr) << "the sample level loads the walk cycle";
    animPlay(p_, ANIM_WALK, 0.0f, 1.0f);
    PropRecord* door = doorGetObject(doorGetByIndex(0));
    ASSERT_NE(door, nullptr);
    r_->flags |= PLAYER_FLAG_DOOR;
    r_->peekDoor = door;
    r_->peekDoorHandle = door->handle;
    r_->peekSide = 1;
    r_->peekState = 3;
    bool fell = false;
    for (i32 frame = 0; frame < 300; ++frame) {
        runFrames(1);
        if (r_->moveMode == PLAYER_MOVE_FALL) fell = true;
        if (fell && r_->moveMode == PLAYER_MOVE_NORMAL) break;
    }
    EXPECT_TRUE(fell);
    EXPECT_EQ(r_->moveMode, PLAYER_MOVE_NORMAL);
    EXPECT_NEAR(r_->pos.y, 0.0f, 1e-3f);
    EXPECT_GT(r_->pos.z, SAMPLE_LEDGE.z1);
    EXPECT_LT(r_->pos.z, SAMPLE_LEDGE.z1 + 1.5f);
    EXPECT_NEAR(p_->position[1], 0.0f, 1e-3f);
    EXPECT_NEAR(r_->rumble, 0.0f, 0.1f);  // a drop of 3: (3 - 2) / 12, decayed since
    r_->flags &= ~PLAYER_FLAG_DOOR;
    r_->peekState = 0;
    r_->peekDoor = nullptr;
}


// The keys walk the player up the 0.3 step, off the ledge (a fall of 3, landing with a rumble)
// and onto the slide slope, which carries it down to the floor.
TEST_F(PlayerMove, HeldKeysWalkUpTheStepOffTheLedgeAndDownTheSlide) {
    using namespace mkdata;
    bindMoveKeys(r_);
    runFrames(2);
    ASSERT_EQ(r_->moveMode, PLAYER_MOVE_NORMAL);
    p_->health = p_->maxHealth;
    u8 held = 0;
    auto release = [&]() {
        if (!held) return;
        FlowInput in;
        in.up = {held};
        runFrames({in});
        held = 0;
    };
    auto towards = [&](f32 tx, f32 tz) { held = frameTowards(tx, tz, held); };

    // The step: from the floor beside it, up onto it.
    place(SAMPLE_STEP_LOW.x0 - 0.8f, 0.0f, 1.0f, 90.0f);
    runFrames(1);
    bool up = false;
    for (i32 frame = 0; frame < 120 && !up; ++frame) {
        towards(SAMPLE_STEP_LOW.x0 + 0.6f, 1.0f);
        up = r_->pos.x > SAMPLE_STEP_LOW.x0 + 0.2f && std::fabs(r_->pos.y - SAMPLE_STEP_LOW.y) < 1e-3f;
    }
    release();
    EXPECT_TRUE(up) << "at " << r_->pos.x << ", " << r_->pos.y << ", " << r_->pos.z;
    EXPECT_EQ(r_->moveMode, PLAYER_MOVE_NORMAL);

    // The ledge: walked off its side towards the open floor between the high step and the
    // ladder (nearer the ladder its top takes the player down it, further along the front the
    // fall lands on the steps out of the room), a fall, then on foot below with a rumble.
    const f32 startX = SAMPLE_LEDGE.x0 + 0.5f, startZ = SAMPLE_LEDGE.z0 + 0.2f;
    place(startX, SAMPLE_LEDGE.y, startZ, 0.0f);
    runFrames(1);
    ASSERT_NEAR(r_->pos.y, SAMPLE_LEDGE.y, 1e-3f);
    bool fell = false, landed = false;
    f32 rumbleAtLanding = 0.0f;
    for (i32 frame = 0; frame < 240 && !landed; ++frame) {
        if (!fell) towards(startX - 3.0f, startZ + 5.2f);
        else runFrames(1);
        if (r_->moveMode == PLAYER_MOVE_FALL && !fell) {
            fell = true;
            release();
        }
        if (fell && r_->moveMode == PLAYER_MOVE_NORMAL) {
            landed = true;
            rumbleAtLanding = r_->rumble;
        }
    }
    release();
    EXPECT_TRUE(fell);
    EXPECT_TRUE(landed);
    EXPECT_NEAR(r_->pos.y, 0.0f, 1e-3f);
    EXPECT_LT(r_->pos.x, SAMPLE_LEDGE.x0);
    EXPECT_GT(r_->pos.z, SAMPLE_LEDGE.z1);
    EXPECT_LT(r_->pos.z, SAMPLE_LEDGE.z1 + 2.0f);
    EXPECT_GT(rumbleAtLanding, 0.0f) << "a drop of 3 rumbles";
    EXPECT_LE(rumbleAtLanding, 1.0f / 12.0f + 1e-4f);
    EXPECT_FLOAT_EQ(p_->health, p_->maxHealth) << "no damage below 6";

    // The slide: standing on it, no key held, the body slides down to the floor at its foot.
    const f32 top = (SAMPLE_SLIDE.x1 - SAMPLE_SLIDE.x0) * std::tan(SAMPLE_SLIDE.degrees * 3.14159265f / 180.0f);
    const f32 x = SAMPLE_SLIDE.x1 - 0.3f, z = 0.5f * (SAMPLE_SLIDE.z0 + SAMPLE_SLIDE.z1);
    place(x, top * (x - SAMPLE_SLIDE.x0) / (SAMPLE_SLIDE.x1 - SAMPLE_SLIDE.x0), z, 270.0f);
    runFrames(1);
    ASSERT_GT(r_->pos.y, 0.1f) << "on the slope";
    for (i32 frame = 0; frame < 240 && (r_->pos.x > SAMPLE_SLIDE.x0 || r_->pos.y > 1e-3f); ++frame) runFrames(1);
    EXPECT_LT(r_->pos.x, SAMPLE_SLIDE.x0);
    EXPECT_NEAR(r_->pos.y, 0.0f, 1e-3f);
    EXPECT_NEAR(r_->pos.z, z, 0.5f) << "straight down the slope";
}

// The storehall's gantry, 7 above the floor: walked off its edge by the keys, the player falls
// 7 and lands on the floor below with a rumble of (7 - 2) / 12 and a quarter of its health gone.
TEST_F(PlayerMove, HeldKeysWalkOffTheGantryAndLandHurt) {
    using namespace mkdata;
    bindMoveKeys(r_);
    runFrames(2);
    // Clear of the gantry's ladder (whose top would take a player walking by it).
    const f32 x = SAMPLE_GANTRY.x1 - 1.0f, z = SAMPLE_GANTRY.z0 + 0.4f;
    place(x, SAMPLE_GANTRY.y, z, 180.0f);
    runFrames(1);
    ASSERT_EQ(r_->moveMode, PLAYER_MOVE_NORMAL);
    ASSERT_NEAR(r_->pos.y, SAMPLE_GANTRY.y, 1e-3f) << "on the gantry";
    const f32 full = damagePlayerMaxHealth();
    p_->health = p_->maxHealth = full;
    r_->rumble = 0.0f;
    u8 held = 0;
    bool fell = false, landed = false;
    f32 rumbleAtLanding = 0.0f, healthAtLanding = 0.0f;
    for (i32 frame = 0; frame < 300 && !landed; ++frame) {
        if (!fell) {
            held = frameTowards(x, z - 3.0f, held);
        } else {
            runFrames(1);
        }
        if (!fell && r_->moveMode == PLAYER_MOVE_FALL) {
            fell = true;
            FlowInput in;
            in.up = {held};
            runFrames({in});
            held = 0;
        }
        if (fell && r_->moveMode != PLAYER_MOVE_FALL) {
            landed = true;
            rumbleAtLanding = r_->rumble;
            healthAtLanding = p_->health;
        }
    }
    if (held) {
        FlowInput in;
        in.up = {held};
        runFrames({in});
    }
    ASSERT_TRUE(fell);
    ASSERT_TRUE(landed);
    EXPECT_EQ(r_->moveMode, PLAYER_MOVE_NORMAL);
    EXPECT_NEAR(r_->pos.y, SAMPLE_STOREHALL_MIN[1], 1e-3f) << "on the storehall's floor";
    EXPECT_LT(r_->pos.z, SAMPLE_GANTRY.z0);
    // (7 - 2) / 12, read after the landing frame's decay (x 0.85) at most.
    EXPECT_GE(rumbleAtLanding, 0.85f * 5.0f / 12.0f - 1e-4f);
    EXPECT_LE(rumbleAtLanding, 5.0f / 12.0f + 1e-4f);
    EXPECT_NEAR(healthAtLanding, 0.75f * full, 1e-4f * full) << "a quarter lost to the drop of 7";
}
}  // namespace

namespace {

// ---- Control maps ---------------------------------------------------------------------------

TEST_F(PlayerMove, BuiltInSchemes) {
    struct Case {
        u32 scheme;
        std::vector<std::pair<i32, u32>> entries;  // every other entry is 0
    };
    const std::vector<std::pair<i32, u32>> common0 = {
        {0, JOY_R},       {2, JOY_DOWN2},   {3, JOY_UP2},   {4, JOY_L},     {5, JOY_L1},      {14, JOY_UP1},
        {15, JOY_DOWN1},  {16, JOY_LEFT1},  {17, JOY_RIGHT1}, {26, JOY_UP1}, {27, JOY_DOWN1}, {28, JOY_LEFT1},
        {29, JOY_RIGHT1}, {30, JOY_R1},     {31, JOY_RIGHT2}, {49, 1},       {51, 3},          {54, 2},
        {55, 1},          {56, 4},          {57, 3}};
    auto with = [&](u32 e48, u32 e50) {
        auto v = common0;
        v.push_back({48, e48});
        v.push_back({50, e50});
        return v;
    };
    const Case cases[] = {
        {0, with(2, 4)},
        {3, with(4, 2)},  // scheme 0 with 48 and 50 exchanged
        {1, {{0, JOY_L},      {1, JOY_UP2},     {2, JOY_DOWN2},   {3, JOY_UP2},   {4, JOY_UP2},     {5, JOY_LEFT2},
             {14, JOY_UP1},   {15, JOY_DOWN1},  {26, JOY_UP1},    {27, JOY_DOWN1}, {28, JOY_LEFT1}, {29, JOY_RIGHT1},
             {30, JOY_L1},    {31, JOY_RIGHT2}, {32, JOY_R1},     {33, JOY_R},    {34, JOY_L1},     {35, 4},
             {36, 2},         {37, JOY_DOWN2},  {38, JOY_R1},     {39, JOY_LEFT2}, {40, JOY_RIGHT2}, {43, JOY_L},
             {44, JOY_R},     {46, JOY_PRESS1}, {47, JOY_UP2},    {48, 2},        {49, 1},          {50, 4},
             {51, 3},         {54, 2},          {55, 1},          {56, 4},        {57, 3}}},
        {2, {}},  // no such scheme: all 0
    };
    for (const Case& k : cases) {
        ControlMap m;
        std::memset(&m, 0xab, sizeof m);
        playerSetDefaultControls(k.scheme, &m);
        ControlMap want{};
        for (const auto& [e, v] : k.entries) want.action[e] = v;
        for (i32 e = 0; e < 60; ++e) EXPECT_EQ(m.action[e], want.action[e]) << "scheme " << k.scheme << " entry " << e;
        if (k.scheme != 1) {
            for (i32 e = 37; e <= 47; ++e) EXPECT_EQ(m.action[e], 0u) << k.scheme;
        }
    }
}

// A custom map is copied, but an axis code the controller has no axis for reads as none; a
// stored scheme other than 0, 1 or 3 gives scheme 1 (not an empty map that cannot move).
TEST_F(PlayerMove, CustomMapsAndBadSchemes) {
    static u32 block[80];
    std::memset(block, 0, sizeof block);
    block[0] = 0;                 // scheme 0: the custom map
    block[1 + 0] = JOY_R;
    block[1 + 48] = 2;
    block[1 + 49] = 7;            // past the axes
    block[1 + 35] = 0xffffffffu;  // an axis entry among the buttons
    block[1 + 31] = 0xffffffffu;  // a button mask may hold any bits
    const Ptr32<u32> saved = r_->controlsBlock;
    r_->controlsBlock = block;
    playerLoadControlMap(r_);
    EXPECT_EQ(r_->controlMap.action[0], JOY_R);
    EXPECT_EQ(r_->controlMap.action[48], 2u);
    EXPECT_EQ(r_->controlMap.action[49], 0u);
    EXPECT_EQ(r_->controlMap.action[35], 0u);
    EXPECT_EQ(r_->controlMap.action[31], 0xffffffffu);
    EXPECT_FLOAT_EQ(playerControlAxis(r_, 49), 0.0f);
    for (const u32 scheme : {2u, 7u, 0xffffu}) {
        block[0] = scheme;
        playerLoadControlMap(r_);
        EXPECT_EQ(r_->controlMap.action[0], JOY_L) << scheme;
        EXPECT_EQ(r_->controlMap.action[48], 2u) << scheme;
    }
    r_->controlsBlock = saved;
}

// Without a stick code an axis entry reads its two fallback buttons; both held give 0.
TEST_F(PlayerMove, AxisFallbackPairs) {
    CtrlRecord& pad = ctrlRecords[ctrlPadMap[0]];
    const u32 savedHeld = pad.held, savedConsumed = pad.consumed;
    playerSetDefaultControls(0, &r_->controlMap);
    r_->controlMap.action[48] = r_->controlMap.action[49] = 0;
    r_->controlMap.action[6] = 0x1;   // 48 plus
    r_->controlMap.action[7] = 0x2;   // 48 minus
    r_->controlMap.action[11] = 0x4;  // 49 plus
    r_->controlMap.action[10] = 0x8;  // 49 minus
    struct Case {
        u32 held;
        f32 a48, a49;
    };
    for (const Case& k : {Case{0x1, 1.0f, 0.0f}, Case{0x2, -1.0f, 0.0f}, Case{0x3, 0.0f, 0.0f}, Case{0x4, 0.0f, 1.0f},
                          Case{0x8 | 0x1, 1.0f, -1.0f}, Case{0xc, 0.0f, 0.0f}}) {
        pad.held = k.held;
        pad.consumed = 0;
        EXPECT_FLOAT_EQ(playerControlAxis(r_, 48), k.a48) << k.held;
        EXPECT_FLOAT_EQ(playerControlAxis(r_, 49), k.a49) << k.held;
    }
    EXPECT_FLOAT_EQ(playerControlAxis(r_, 47), 0.0f);  // not an axis entry
    EXPECT_EQ(playerControlIsIn(0, JOY_R | JOY_L), JOY_R);
    pad.held = savedHeld;
    pad.consumed = savedConsumed;
}

// What the guns read of the controller: the scope's zoom is the first stick's vertical axis
// (through the dead zone) whatever the scheme, and no scheme binds a next or previous weapon
// button or a weapon axis in either layout, however many buttons are down.
TEST_F(PlayerMove, TheGunsReadTheZoomAxisAndNoWeaponButtons) {
    CtrlRecord& pad = ctrlRecords[ctrlPadMap[r_->controller]];
    const CtrlRecord saved = pad;
    pad.deadZone = 0.25f;
    pad.held = pad.pressed = 0xffffffffu;
    pad.consumed = 0;
    for (const u32 scheme : {0u, 1u, 3u}) {
        playerSetDefaultControls(scheme, &r_->controlMap);
        for (const auto& [value, zoom] : {std::pair{0.8f, 0.73333335f}, std::pair{-1.0f, -1.0f}, std::pair{0.2f, 0.0f}}) {
            pad.axis[2] = value;
            pad.axis[4] = -value;   // scheme 3 walks on the second stick: the zoom does not follow it
            EXPECT_FLOAT_EQ(playerZoomAxis(r_), zoom) << scheme << " " << value;
        }
        for (const i32 layout : {0, 1}) {
            const PlayerWeaponInput in = playerGetWeaponInput(r_, layout);
            EXPECT_EQ(in.nextPressed | in.prevPressed | in.hasAxis, 0u) << scheme << " layout " << layout;
            EXPECT_EQ(in.axis, 0.0f);
        }
    }
    EXPECT_EQ(playerZoomAxis(nullptr), 0.0f);
    pad = saved;
}

}  // namespace

namespace {

// ---- Sticks -----------------------------------------------------------------------------------

// The forward stick, read through its fallback button; a crawl that has just begun gives no
// input for 25 ticks; the move vector is kept in the record.
TEST_F(PlayerMove, SticksAndTheCrawlStart) {
    CtrlRecord& pad = ctrlRecords[ctrlPadMap[0]];
    const u32 savedHeld = pad.held, savedConsumed = pad.consumed;
    playerSetDefaultControls(1, &r_->controlMap);
    r_->controlMap.action[48] = 0;
    r_->controlMap.action[6] = 0x1;
    pad.held = 0x1;
    pad.consumed = 0;
    f32 look[2], move[2];
    struct Case {
        u32 flags;
        i32 prone;
        u32 mode;
        f32 forward;
    };
    for (const Case& k : {Case{0, 0, PLAYER_MOVE_NORMAL, 1.0f}, Case{PLAYER_FLAG_CRAWL, 24, PLAYER_MOVE_NORMAL, 0.0f},
                          Case{PLAYER_FLAG_CRAWL, 25, PLAYER_MOVE_NORMAL, 1.0f}, Case{0, 0, PLAYER_MOVE_BODY_LEFT, 0.0f}}) {
        r_->flags = k.flags;
        r_->proneTimer = k.prone;
        r_->moveMode = k.mode;
        playerReadSticks(look, move);
        EXPECT_FLOAT_EQ(move[0], k.forward) << k.flags << " " << k.prone;
        EXPECT_FLOAT_EQ(r_->rawMoveStick[0], k.forward);
    }
    // Aiming without the latch: the forward stick moves and the side stick turns.
    r_->flags = PLAYER_FLAG_FIRST_PERSON_AIM;
    r_->moveMode = PLAYER_MOVE_NORMAL;
    r_->lookLatch = 0;
    r_->controlMap.action[49] = 0;
    r_->controlMap.action[11] = 0x2;
    pad.held = 0x3;
    playerReadSticks(look, move);
    EXPECT_FLOAT_EQ(move[0], 1.0f);
    EXPECT_FLOAT_EQ(move[1], 0.0f);
    EXPECT_FLOAT_EQ(look[0], -1.0f);
    pad.held = savedHeld;
    pad.consumed = savedConsumed;
    r_->flags = 0;
}

TEST_F(PlayerMove, LookLatchSwayAndAimBasis) {
    struct Case {
        u32 flags;
        u32 latch;
    };
    for (const Case& k : {Case{0, 0}, Case{PLAYER_FLAG_CRAWL, 1}, Case{PLAYER_FLAG_CRAWL | PLAYER_FLAG_COVER, 0},
                          Case{0x2000000, 1}, Case{PLAYER_FLAG_LADDER, 0}}) {
        r_->flags = k.flags;
        EXPECT_EQ(playerUpdateLookLatch(), k.latch) << std::hex << k.flags;
    }
    // The sway's amplitude moves 3% a tick towards its target: 0.7 standing, 0.5 crouched.
    r_->aiming = 1;
    for (const u32 flags : {0u, PLAYER_FLAG_CROUCH}) {
        r_->flags = flags;
        r_->swayAmplitude = 0.0f;
        r_->moveDist = 0.0f;
        playerUpdateAimSway();
        EXPECT_NEAR(r_->swayAmplitude, (flags ? 0.5f : 0.7f) * 0.029999971f, 1e-7f);
    }
    r_->flags = 0;
    r_->swayAmplitude = 0.0f;
    r_->moveDist = 0.1f;  // faster than 4 units a second
    playerUpdateAimSway();
    EXPECT_NEAR(r_->swayAmplitude, 1.3f * 0.029999971f, 1e-7f);
    r_->aiming = 0;
    // The basis: facing 90 looks along +x, right is then -z.
    r_->lookLatch = 1;
    r_->facing = 90.0f;
    r_->aimPitch = 0.0f;
    playerUpdateAimBasis();
    EXPECT_NEAR(r_->lookDir.x, 1.0f, 1e-5f);
    EXPECT_NEAR(r_->aimRight.z, -1.0f, 1e-5f);
    EXPECT_NEAR(r_->aimUp.y, 1.0f, 1e-5f);
    r_->facing = 0.0f;
    r_->aimPitch = 90.0f;  // straight up: the right vector has no length and stays as it is
    playerUpdateAimBasis();
    EXPECT_FALSE(std::isnan(r_->aimRight.x) || std::isnan(r_->aimUp.x));
    r_->aimPitch = 0.0f;
}

}  // namespace

namespace {

// ---- Steering ---------------------------------------------------------------------------------

// Seen from a camera at yaw 0, 90, 180 and 270: the stick forward turns the player away from
// the camera, axis 49 positive a quarter turn to the camera's right (the screen's right: a
// camera looking along +z has -x on its right), negative to its left.
TEST_F(PlayerMove, SteeringFollowsTheCamera) {
    CameraRecord* view = playerGetView(r_);
    ASSERT_NE(view, nullptr);
    const f32 look[2] = {0.0f, 0.0f};
    struct Case {
        f32 stick[2];
        f32 turn;  // the facing, relative to the camera's yaw
    };
    for (const f32 camYaw : {0.0f, 90.0f, 180.0f, 270.0f}) {
        view->lookDirection = {std::sin(camYaw * MATHS_DEG_TO_RAD), 0.0f, std::cos(camYaw * MATHS_DEG_TO_RAD)};
        for (const Case& k : {Case{{1.0f, 0.0f}, 0.0f}, Case{{0.0f, -1.0f}, 90.0f}, Case{{0.0f, 1.0f}, -90.0f},
                              Case{{-1.0f, 0.0f}, 180.0f}}) {
            r_->facing = r_->prevFacing = 33.0f;
            f32 out[2], turn[2];
            playerUpdateSteering(look, k.stick, out, turn);
            const f32 off = std::fmod(r_->facing - camYaw - k.turn + 720.0f + 180.0f, 360.0f) - 180.0f;
            EXPECT_NEAR(off, 0.0f, 1e-3f) << camYaw << " " << k.stick[0] << "," << k.stick[1];
            EXPECT_NEAR(out[0], 1.0f, 1e-5f);  // forward only: the body has turned
            EXPECT_FLOAT_EQ(out[1], 0.0f);
        }
    }
}

TEST_F(PlayerMove, SteeringMagnitudesAndPostureFactors) {
    const f32 look[2] = {0.0f, 0.0f};
    struct Case {
        f32 stickX;
        u32 flags, aiming;
        f32 forward;
    };
    const Case cases[] = {
        {0.1f, 0, 0, 0.0f}, {0.4f, 0, 0, 0.0f}, {0.7f, 0, 0, 0.5f}, {1.2f, 0, 0, 1.0f},
        {1.0f, PLAYER_FLAG_CROUCH, 0, 0.8f}, {1.0f, PLAYER_FLAG_CROUCH, 1, 0.2f}, {1.0f, 0, 1, 0.55f},
        {1.0f, PLAYER_FLAG_CRAWL, 0, 0.27f}, {1.0f, PLAYER_FLAG_CRAWL, 1, 0.0f}, {1.0f, PLAYER_FLAG_CARRY, 0, 0.4f},
    };
    CameraRecord* view = playerGetView(r_);
    view->lookDirection = {0.0f, 0.0f, 1.0f};
    for (const Case& k : cases) {
        r_->flags = k.flags;
        r_->aiming = k.aiming;
        r_->facing = r_->prevFacing = r_->turnAngle = 0.0f;
        p_->yaw = 0.0f;
        const f32 stick[2] = {k.stickX, 0.0f};
        f32 out[2], turn[2];
        playerUpdateSteering(look, stick, out, turn);
        EXPECT_NEAR(out[0], k.forward, 1e-5f) << k.stickX << " " << k.flags << " " << k.aiming;
    }
    // A power in use that holds the look holds the stick: healing does, telekinesis does not.
    for (const i32 power : {PSI_HEALING, PSI_TELEKINESIS}) {
        r_->flags = 0;
        r_->aiming = 0;
        r_->facing = r_->prevFacing = r_->turnAngle = 0.0f;
        r_->psi.power = power;
        r_->psi.inUse = 1;
        const f32 stick[2] = {1.0f, 0.0f};
        f32 out[2], turn[2];
        playerUpdateSteering(look, stick, out, turn);
        EXPECT_FLOAT_EQ(out[0], power == PSI_HEALING ? 0.0f : 1.0f) << "power " << power;
    }
    r_->psi.inUse = 0;
    // A stick of 0.1 leaves the facing where it was.
    r_->flags = 0;
    r_->aiming = 0;
    r_->facing = 33.0f;
    const f32 small[2] = {0.0f, 0.1f};
    f32 out[2], turn[2];
    playerUpdateSteering(look, small, out, turn);
    EXPECT_FLOAT_EQ(r_->facing, 33.0f);
    EXPECT_FLOAT_EQ(r_->stickMagnitude, 0.0f);
    // Crawling with the facing 45 degrees off the drawn yaw does not move.
    r_->flags = PLAYER_FLAG_CRAWL;
    r_->turnAngle = 0.0f;
    const f32 right[2] = {0.0f, -1.0f};
    playerUpdateSteering(look, right, out, turn);
    EXPECT_FLOAT_EQ(out[0], 0.0f);
    r_->flags = 0;
}

// A face without length gives the stick no direction.
TEST_F(PlayerMove, StickToAZeroLengthSegment) {
    static WallEdge e;
    e = WallEdge{};
    e.a[0] = e.b[0] = 2.0f;
    r_->worldStick = {1.0f, 0.0f, 0.0f};
    f32 stick[2] = {1.0f, 1.0f};
    playerStickToSegment(stick, &e);
    EXPECT_FLOAT_EQ(stick[0], 0.0f);
    EXPECT_FLOAT_EQ(stick[1], 0.0f);
    e.b[0] = 0.0f;  // A at x 2, B at x 0: B to A runs along +x
    playerStickToSegment(stick, &e);
    EXPECT_NEAR(stick[1], 1.0f, 1e-6f);
    EXPECT_NEAR(stick[0], 0.0f, 1e-6f);
}

}  // namespace
