// Stations and the walk to them, the use planners, the door peek, the cupboard and the
// reactions, on the sample level.
#include "player/player_fixture.h"

#include "anim/anim.h"
#include "character/chr.h"
#include "character/chrmove.h"
#include "character/chrplayerstandin.h"
#include "character/damage.h"
#include "core/rand.h"
#include "mkdata/sample_mission.h"
#include "mkdata/sample_walkway.h"
#include "player/playeranim.h"
#include "player/playerreact.h"
#include "player/playerstation.h"
#include "props/cupboard.h"
#include "props/door.h"
#include "props/switch.h"
#include "weapon/gundef.h"
#include "world/edgeoffset.h"

#include <cfloat>
#include <cmath>
#include <vector>

namespace {

std::vector<u32>& calls() {
    static std::vector<u32> c;
    return c;
}
void recordArrival(u32 arrived) { calls().push_back(arrived); }

class PlayerStation : public PlayerOnFoot {
protected:
    void SetUp() override {
        PlayerOnFoot::SetUp();
        runFrames(2);
        currentPlayer = r_;
        setTicks(1);
        calls().clear();
    }
    // One tick of the walk-to-point mode.
    void walkTick() {
        Vector3 n = r_->pos;
        const f32 stick[2] = {0.0f, 0.0f};
        playerMovemodeWalkToPoint(&n, stick);
    }
    // The sample's vent, turned into a hinged door for the planners (its leaf along +x).
    PropRecord* hingedDoor(f32 yaw) {
        for (i32 i = 0; i < doorCount(); ++i) {
            DoorRecord* d = doorGetByIndex(i);
            if (d && (d->kind == DOOR_KIND_VENT || d->kind == DOOR_KIND_HELD)) {
                PropRecord* p = doorGetObject(d);
                d->kind = DOOR_KIND_HELD;
                d->state = DOOR_CLOSED;
                d->flags &= ~DOOR_LOCKED;
                d->slideAngle = 0.0f;
                d->holder = 0;
                p->yaw = yaw;
                p->position[0] = 15.0f, p->position[1] = 1.0f, p->position[2] = 5.0f;
                return p;
            }
        }
        return nullptr;
    }
};

// ---- Stations -----------------------------------------------------------------------------------

TEST_F(PlayerStation, TheStationEntryTakesAPointOrAnEdge) {
    place(3.0f, 0.0f, 5.0f, 0.0f);
    WallEdge edge{};
    edge.a[0] = 2.0f, edge.a[2] = 6.0f;
    edge.b[0] = 6.0f, edge.b[2] = 6.0f;  // along +x: its normal points to -z
    WallEdge flat{};
    flat.a[0] = flat.b[0] = 4.0f;
    flat.a[2] = flat.b[2] = 6.00005f;
    const f32 point[3] = {4.0f, 0.0f, 7.0f};
    struct Case {
        const char* name;
        const f32* point;
        const WallEdge* edge;
        u32 flags;
        f32 along;
        bool walks;
        f32 x, z, facing;
    };
    const Case cases[] = {
        {"point", point, nullptr, 0, FLT_MAX, true, 4.0f, 7.0f, 33.0f},
        {"edge, projected", nullptr, &edge, 0, FLT_MAX, true, 3.0f, 5.3f, 180.0f},
        {"edge, halfway", nullptr, &edge, 0, 0.5f, true, 4.0f, 5.3f, 180.0f},
        {"edge, facing away", nullptr, &edge, 1, FLT_MAX, true, 3.0f, 5.3f, 360.0f},
        {"neither", nullptr, nullptr, 0, FLT_MAX, false, 0.0f, 0.0f, 0.0f},
        {"edge without length", nullptr, &flat, 0, FLT_MAX, false, 0.0f, 0.0f, 0.0f},
    };
    for (const Case& k : cases) {
        place(3.0f, 0.0f, 5.0f, 0.0f);
        r_->stationPoint = {0.0f, 0.0f, 0.0f};
        playerEnterStation(PLAYER_MOVE_READING, k.flags, k.point, 33.0f, k.edge, 0.7f, k.along, recordArrival);
        EXPECT_EQ(r_->moveMode, k.walks ? PLAYER_MOVE_WALK_TO : PLAYER_MOVE_NORMAL) << k.name;
        if (!k.walks) continue;
        EXPECT_EQ(r_->stationMode, PLAYER_MOVE_READING) << k.name;
        EXPECT_NEAR(r_->stationPoint.x, k.x, 1e-4f) << k.name;
        EXPECT_NEAR(r_->stationPoint.z, k.z, 1e-4f) << k.name;
        EXPECT_NEAR(r_->stationFacing, k.facing, 1e-3f) << k.name;
        EXPECT_EQ(r_->stationMessage, 0u) << k.name;
    }
    EXPECT_FLOAT_EQ(edgeLength(&flat), 0.00005f * 0.0f + std::fabs(flat.b[2] - flat.a[2]));
    f32 len = 1.0f;
    EXPECT_EQ(edgeProject(&r_->pos.x, &flat, &len), 0.0f);
    EXPECT_EQ(len, 0.0f);
}

TEST_F(PlayerStation, StowingAndRestoringTheWeapon) {
    place(3.0f, 0.0f, 5.0f, 0.0f);
    c_->weapon = 5;
    r_->stowedWeapon = -1;
    const f32 point[3] = {3.0f, 0.0f, 6.0f};
    playerEnterStation(PLAYER_MOVE_NORMAL, 2, point, 0.0f, nullptr, 0.0f, FLT_MAX, nullptr);
    EXPECT_EQ(c_->weapon, 0);
    EXPECT_EQ(r_->stowedWeapon, 5);
    playerStowWeapon();  // a second stow keeps the first weapon put away
    EXPECT_EQ(r_->stowedWeapon, 5);
    EXPECT_NE(r_->flags2 & 0x2000u, 0u);
    c_->weapon = 7;  // a pickup in the meantime
    playerRestoreWeapon();
    EXPECT_EQ(c_->weapon, 7);
    EXPECT_EQ(r_->stowedWeapon, 5);
    EXPECT_EQ(r_->flags2 & 0x2000u, 0u);
    c_->weapon = 0;
    playerRestoreWeapon();
    EXPECT_EQ(c_->weapon, 5);
    EXPECT_EQ(r_->stowedWeapon, -1);
    // A weapon change is under way while the gun in hand is not the selected weapon's.
    c_->handB.gun = heldWeaponGun(5, 1);
    EXPECT_EQ(playerWeaponChanging(), 0u);
    c_->handB.gun = -1;
    EXPECT_EQ(playerWeaponChanging(), 1u);
    c_->weapon = 0;
    EXPECT_EQ(playerWeaponChanging(), 0u);
}

// ---- Walking to the point ----------------------------------------------------------------------

TEST_F(PlayerStation, TheWalkArrivesTurnsAndCallsBackOnce) {
    place(3.0f, 0.0f, 5.0f, 0.0f);
    const f32 point[3] = {3.0f, 0.0f, 6.0f};
    playerEnterStation(PLAYER_MOVE_READING, 0, point, 90.0f, nullptr, 0.0f, FLT_MAX, recordArrival);
    i32 ticks = 0;
    for (; ticks < 200 && r_->pos.z < 6.0f; ++ticks) walkTick();
    // walkSpeed x 1/60 x 0.4 a tick
    const f32 step = r_->walkSpeed / 60.0f * 0.4f;
    EXPECT_NEAR(static_cast<f32>(ticks), std::ceil(1.0f / step), 1.0f);
    EXPECT_FLOAT_EQ(r_->pos.z, 6.0f);
    EXPECT_EQ(r_->moveMode, PLAYER_MOVE_WALK_TO) << "the drawn yaw has not turned yet";
    EXPECT_FLOAT_EQ(r_->facing, 90.0f);
    EXPECT_TRUE(calls().empty());
    for (i32 i = 0; i < 3; ++i) walkTick();  // still turning: no callback
    EXPECT_TRUE(calls().empty());
    p_->yaw = 90.0f;
    walkTick();
    EXPECT_EQ(r_->moveMode, PLAYER_MOVE_READING);
    ASSERT_EQ(calls().size(), 1u);
    EXPECT_EQ(calls()[0], 1u);
    EXPECT_EQ(r_->stationMode, PLAYER_MOVE_NORMAL);
    EXPECT_EQ(r_->stationFlags, 0u);
}

TEST_F(PlayerStation, APointBehindIsWalkedToWithoutSwingingTheFacing) {
    place(3.0f, 0.0f, 5.0f, 0.0f);
    const f32 point[3] = {3.0f, 0.0f, 3.0f};
    playerEnterStation(PLAYER_MOVE_NORMAL, 0, point, 180.0f, nullptr, 0.0f, FLT_MAX, nullptr);
    walkTick();
    EXPECT_FLOAT_EQ(r_->facing, 0.0f);
    EXPECT_LT(r_->pos.z, 5.0f);
    EXPECT_NEAR(r_->moveStick[0], -0.4f, 1e-2f);  // the stick walks backwards
}

TEST_F(PlayerStation, StuckWalksGiveUpOrGoOn) {
    struct Case {
        u32 flags;
        u32 wantMode;
        std::vector<u32> wantCalls;
    };
    const Case cases[] = {{0, PLAYER_MOVE_NORMAL, {}}, {8, PLAYER_MOVE_READING, {0}}};
    for (const Case& k : cases) {
        calls().clear();
        place(3.0f, 0.0f, 9.5f, 0.0f);
        const f32 point[3] = {3.0f, 0.0f, 12.0f};  // beyond the room's far wall
        playerEnterStation(PLAYER_MOVE_READING, k.flags, point, 0.0f, nullptr, 0.0f, FLT_MAX, recordArrival);
        r_->stationMessage = 575;
        for (i32 i = 0; i < 100 && r_->moveMode == PLAYER_MOVE_WALK_TO; ++i) walkTick();
        EXPECT_EQ(r_->moveMode, k.wantMode) << k.flags;
        EXPECT_EQ(calls(), k.wantCalls) << k.flags;
        EXPECT_EQ(r_->stationMode, PLAYER_MOVE_NORMAL);
    }
}

TEST_F(PlayerStation, AWalkThatNeverArrivesCountsAsStuck) {
    place(3.0f, 0.0f, 5.0f, 0.0f);
    const f32 point[3] = {3.0f, 0.0f, 60.0f};
    playerEnterStation(PLAYER_MOVE_READING, 8, point, 0.0f, nullptr, 0.0f, FLT_MAX, recordArrival);
    r_->walkSpeed = 2.0f;  // slowly along, never arriving
    i32 ticks = 0;
    while (ticks < 400 && r_->moveMode == PLAYER_MOVE_WALK_TO) {
        // Kept clear of the walls: only the counter ends it.
        r_->pos.z = 5.0f;
        walkTick();
        ++ticks;
    }
    EXPECT_EQ(ticks, PLAYER_STATION_STUCK_TICKS + 1);
    EXPECT_EQ(calls(), std::vector<u32>{0});
}

TEST_F(PlayerStation, WalkingOffTheLedgeFalls) {
    using namespace mkdata;
    place(8.0f, SAMPLE_LEDGE.y, SAMPLE_LEDGE.z1 - 0.1f, 0.0f);
    const f32 point[3] = {8.0f, 0.0f, SAMPLE_LEDGE.z1 + 2.0f};
    playerEnterStation(PLAYER_MOVE_NORMAL, 0, point, 0.0f, nullptr, 0.0f, FLT_MAX, recordArrival);
    for (i32 i = 0; i < 20 && r_->moveMode == PLAYER_MOVE_WALK_TO; ++i) walkTick();
    EXPECT_EQ(r_->moveMode, PLAYER_MOVE_FALL);
    EXPECT_NE(r_->flags & PLAYER_FLAG_FALLING, 0u);
    EXPECT_NEAR(r_->fallVel.z, r_->walkSpeed / 60.0f * 0.4f, 1e-4f);
    EXPECT_TRUE(calls().empty());
}

// ---- Use planning -------------------------------------------------------------------------------

TEST_F(PlayerStation, DoorPlansByStateAndSide) {
    struct Case {
        f32 yaw;
        i32 state;
        bool locked;
        f32 open;       // radians
        f32 x, z;       // the user, from the door
        i32 anim, doorAnim, side;
    };
    // The leaf runs along the door's +x from its hinge.
    const Case cases[] = {
        {0.0f, DOOR_CLOSED, false, 0.0f, 0.8f, -1.0f, 500, 509, -1},
        {0.0f, DOOR_CLOSED, false, 0.0f, 0.8f, 1.0f, 499, 505, 1},
        {0.0f, DOOR_CLOSED, true, 0.0f, 0.8f, -1.0f, 504, -1, 0},
        {0.0f, DOOR_CLOSED, true, 0.0f, 0.8f, 1.0f, 503, -1, 0},
        {90.0f, DOOR_CLOSED, false, 0.0f, -1.0f, -0.8f, 500, 509, -1},
        {90.0f, DOOR_CLOSED, false, 0.0f, 1.0f, -0.8f, 499, 505, 1},
        // Swung open to -z: the user on +z stands on the near side, on -z in front of the hinge
        // on the far side, and on -z past the hinge behind the swung leaf.
        {0.0f, DOOR_OPEN, false, 1.5707964f, 0.8f, 1.0f, 497, -1, 1},
        {0.0f, DOOR_OPEN, false, 1.5707964f, 0.8f, -1.0f, 496, -1, -1},
        {0.0f, DOOR_OPEN, false, 1.5707964f, -0.5f, -1.0f, 501, -1, 1},
    };
    for (const Case& k : cases) {
        PropRecord* door = hingedDoor(k.yaw);
        ASSERT_NE(door, nullptr);
        DoorRecord* d = doorOf(door);
        d->state = k.state;
        d->fraction = k.open;
        if (k.locked) d->flags |= DOOR_LOCKED;
        place(door->position[0] + k.x, door->position[1], door->position[2] + k.z, 0.0f);
        p_->position[0] = r_->pos.x, p_->position[2] = r_->pos.z;
        PlayerUsePlan plan;
        r_->peekSide = 0;
        playerPlanDoorUse(&plan, p_, door);
        const std::string at = std::to_string(k.yaw) + " " + std::to_string(k.x) + "," + std::to_string(k.z);
        EXPECT_EQ(plan.anim, k.anim) << at;
        EXPECT_EQ(plan.doorAnim, k.doorAnim) << at;
        EXPECT_EQ(r_->peekSide, k.side) << at;
        EXPECT_EQ(r_->flags & PLAYER_FLAG_DOOR, k.locked ? 0u : PLAYER_FLAG_DOOR) << at;
        EXPECT_NE(d->flags & 0x10000000u, 0u) << at;
        EXPECT_EQ(r_->peekDoor.get(), door) << at;
        // The facing looks through the door, away from the user.
        const f32 fx = std::sin(plan.facing), fz = std::cos(plan.facing);
        if (k.state == DOOR_CLOSED) {
            EXPECT_LT(fx * k.x + fz * k.z, 0.0f) << at;
        }
        d->flags &= ~(DOOR_LOCKED | 0x10000000u);
        r_->flags = 0;
    }
}

TEST_F(PlayerStation, MovingDoorsAndComputeOnlyPlans) {
    PropRecord* door = hingedDoor(0.0f);
    ASSERT_NE(door, nullptr);
    DoorRecord* d = doorOf(door);
    place(15.8f, 1.0f, 4.0f, 0.0f);
    p_->position[0] = 15.8f, p_->position[2] = 4.0f;
    // A door on the move: no door, no door animation, the caller's animation kept, a point 0.84
    // out on the user's side.
    d->state = DOOR_OPENING;
    PlayerUsePlan plan;
    plan.anim = 77;
    playerPlanDoorUse(&plan, p_, door);
    EXPECT_EQ(plan.door, nullptr);
    EXPECT_EQ(plan.doorAnim, -1);
    EXPECT_EQ(plan.anim, 77);
    EXPECT_NEAR(plan.point[2], 5.0f - 0.84f, 1e-4f);
    // An AI user only gets the outputs: no flags, no peek words, no door flag.
    d->state = DOOR_CLOSED;
    PropRecord* ai = giveBody(playerGet(0));  // a body without an owner player
    ai->ownerPlayer = nullptr;
    ai->position[0] = 15.8f, ai->position[2] = 4.0f;
    r_->flags = 0;
    r_->peekDoor = nullptr;
    d->flags &= ~0x10000000u;
    PlayerUsePlan aiPlan;
    PropRecord* target = door;
    EXPECT_EQ(playerPlanUse(ai, &target, &aiPlan), 1u);
    EXPECT_EQ(aiPlan.anim, 500);
    EXPECT_TRUE(aiPlan.hasPoint);
    EXPECT_EQ(r_->flags, 0u);
    EXPECT_EQ(r_->peekDoor.get(), nullptr);
    EXPECT_EQ(d->flags & 0x10000000u, 0u);
    EXPECT_EQ(r_->moveMode, PLAYER_MOVE_NORMAL);
    r_->chrProp = p_;
}

TEST_F(PlayerStation, SwitchRulesPickTheAnimationAndStandPoint) {
    PropRecord* lever = propNextOfType(nullptr, PROP_TYPE_SWITCH);
    ASSERT_NE(lever, nullptr);
    SwitchRecord* sw = switchOf(lever);
    const u32 savedFlags = sw->flags;
    const i32 savedOn = sw->on, savedPhase = sw->phase;
    const u32 stand = r_->standAnims[0];
    struct Case {
        u32 flags;
        i32 on, phase;
        i32 anim;
    };
    // The crank by its rest phase; the swinging lever (0x4) by its state, pulled by hand both ways.
    const Case cases[] = {
        {0x20000, 0, 0, 521}, {0x20000, 1, 3, 522}, {0x20000, 1, 1, static_cast<i32>(stand)},
        {0x4, 0, 0, 521},     {0x4, 1, 2, 522},     {0x80, 0, 0, 513},
        {0x2, 0, 0, 514},     {0x800, 0, 0, 517},   {0x100, 0, 0, 516},
        {0x80000, 0, 0, 515}, {0x800000, 0, 0, 989}, {0x0, 0, 0, 419},
        {0x2000000, 0, 0, static_cast<i32>(stand)},
    };
    for (const Case& k : cases) {
        sw->flags = k.flags;
        sw->on = k.on;
        sw->phase = k.phase;
        PlayerUsePlan plan;
        playerPlanSwitchUse(&plan, p_, lever);
        EXPECT_EQ(plan.anim, k.anim) << std::hex << k.flags << " " << k.on << " " << k.phase;
        if (k.anim == static_cast<i32>(stand)) {
            // 0.5 in front of the switch
            const f32 y = lever->yaw * 3.14159265f / 180.0f;
            EXPECT_NEAR(plan.point[0], lever->position[0] + 0.5f * std::sin(y), 1e-4f);
            EXPECT_NEAR(plan.point[2], lever->position[2] + 0.5f * std::cos(y), 1e-4f);
        }
    }
    sw->flags = savedFlags;
    sw->on = savedOn;
    sw->phase = savedPhase;
}

// ---- Door peek ----------------------------------------------------------------------------------

TEST_F(PlayerStation, PeekSequences) {
    PropRecord* door = hingedDoor(0.0f);
    ASSERT_NE(door, nullptr);
    DoorRecord* d = doorOf(door);
    place(15.8f, 1.0f, 4.0f, 0.0f);
    auto begin = [&](bool view) {
        r_->flags = PLAYER_FLAG_DOOR | (view ? PLAYER_FLAG_PEEK_VIEW : 0u);
        r_->peekDoor = door;
        r_->peekDoorHandle = door->handle;
        r_->peekSide = 1;
        r_->peekState = 0;
        r_->reachAnim = 499;
        r_->peekReachAnim = 505;
        r_->actionAnim = 0;
        d->holder = 0;
    };
    // Full: opening, peeking (the door counts closed), closing.
    begin(true);
    playerUpdateDoorPeek();
    EXPECT_EQ(r_->peekState, 1u);
    EXPECT_EQ(r_->actionAnim, 505u);
    animPlay(p_, 505, 0.0f, 1.0f);
    p_->model->trackA.endReached = 1;
    p_->model->trackA.time = 100.0f;
    d->state = DOOR_OPENING;
    playerUpdateDoorPeek();
    if (animHasFinished(p_->model)) {
        EXPECT_EQ(r_->peekState, 2u);
        EXPECT_EQ(d->state, DOOR_CLOSED);
        r_->flags &= ~PLAYER_FLAG_PEEK_VIEW;
        playerUpdateDoorPeek();
        EXPECT_EQ(r_->peekState, 4u);
        EXPECT_EQ(d->state, DOOR_CLOSING);
        EXPECT_EQ(r_->actionAnim, 508u);
    }
    // Off while opening: waits for the reach, then closes.
    begin(true);
    playerUpdateDoorPeek();
    r_->flags &= ~PLAYER_FLAG_PEEK_VIEW;
    playerUpdateDoorPeek();
    EXPECT_EQ(r_->peekState, 3u);
    // Grabbed by another: the peek ends at once.
    begin(true);
    playerUpdateDoorPeek();
    PropRecord* other = propNextOfType(nullptr, PROP_TYPE_CHR);
    if (other == p_) other = propNextOfType(other, PROP_TYPE_CHR);
    ASSERT_NE(other, nullptr);
    d->holder = other->handle;
    playerUpdateDoorPeek();
    EXPECT_EQ(r_->peekState, 0u);
    EXPECT_EQ(r_->peekDoor.get(), nullptr);
    EXPECT_EQ(r_->flags & (PLAYER_FLAG_DOOR | PLAYER_FLAG_PEEK_VIEW), 0u);
    // A door freed since (its handle changed): dropped as well.
    begin(true);
    r_->peekDoorHandle = door->handle + 1;
    playerUpdateDoorPeek();
    EXPECT_EQ(r_->peekDoor.get(), nullptr);
    EXPECT_EQ(r_->flags & PLAYER_FLAG_DOOR, 0u);
    // An ordinary use: the reach is requested and the peek words cleared.
    begin(false);
    playerUpdateDoorPeek();
    EXPECT_EQ(r_->actionAnim, 499u);
    EXPECT_EQ(r_->peekDoor.get(), nullptr);
    d->holder = 0;
}

// ---- Cupboards ----------------------------------------------------------------------------------

class PlayerCupboard : public PlayerStation {
protected:
    PropRecord* cupboard() { return propNextOfType(nullptr, PROP_TYPE_CUPBOARD); }
    // Inside the sample wardrobe, as the get-in leaves the player.
    void inside(PropRecord* cb) {
        place(cb->position[0], cb->position[1], cb->position[2] - 0.6f, 180.0f);
        r_->moveMode = PLAYER_MOVE_CUPBOARD;
        r_->cupboardProp = cb;
        r_->cupboardKind = 1;
        r_->cupboardState = 2;
        r_->cupboardPeek[0] = 0.0f;
        r_->cupboardInsidePoint = r_->pos;
        r_->cupboardInsideHeading = 180.0f;
        r_->cupboardSavedPoint = {r_->pos.x, r_->pos.y, r_->pos.z - 0.5f};
        r_->cupboardSavedHeading = 0.0f;
        cupboardOf(cb)->occupancy = 1;
    }
    void tick() {
        Vector3 n = r_->pos;
        const f32 z[2] = {0.0f, 0.0f};
        playerMovemodeCupboard(z, z, &n);
    }
};

TEST_F(PlayerCupboard, PeekRisesAndFallsInTwentyTicks) {
    PropRecord* cb = cupboard();
    ASSERT_NE(cb, nullptr);
    inside(cb);
    r_->flags |= PLAYER_FLAG_PEEK_VIEW;
    for (i32 i = 0; i < 20; ++i) tick();
    EXPECT_NEAR(r_->cupboardPeek[0], 1.0f, 1e-5f);
    tick();
    EXPECT_FLOAT_EQ(r_->cupboardPeek[0], 1.0f);
    r_->flags &= ~PLAYER_FLAG_PEEK_VIEW;
    for (i32 i = 0; i < 20; ++i) tick();
    EXPECT_NEAR(r_->cupboardPeek[0], 0.0f, 1e-5f);
    EXPECT_EQ(r_->moveMode, PLAYER_MOVE_CUPBOARD);
}

TEST_F(PlayerCupboard, ALeanPastHalfAUnitTurnsThePeekDirection) {
    PropRecord* cb = cupboard();
    ASSERT_NE(cb, nullptr);
    struct Case {
        f32 lean;
        f32 want;
    };
    // The inside heading is 180 (out along -z): a lean of 0.9 turns it by 70 (250, wrapped).
    const Case cases[] = {{0.4f, 180.0f}, {0.9f, -110.0f}};
    for (const Case& k : cases) {
        inside(cb);
        // Out by the lean already, with the peek amount whose target is where the body is.
        p_->position[2] = r_->cupboardInsidePoint.z - k.lean;
        r_->cupboardPeek[0] = k.lean / 1.3f - 0.05f;
        r_->flags |= PLAYER_FLAG_PEEK_VIEW;
        tick();
        EXPECT_NEAR(r_->cupboardInsidePoint.z - r_->pos.z, k.lean, 1e-3f) << k.lean;
        EXPECT_NEAR(r_->peekDir, k.want, 1e-3f) << k.lean;
    }
}

TEST_F(PlayerCupboard, PulledOutOrOfTheWrongKindTheModeEnds) {
    PropRecord* cb = cupboard();
    ASSERT_NE(cb, nullptr);
    inside(cb);
    cupboardOf(cb)->occupancy = 2;  // opened from outside
    tick();
    EXPECT_EQ(r_->cupboardState, 0);
    EXPECT_NEAR(r_->pos.z, r_->cupboardSavedPoint.z, 1e-4f);
    EXPECT_FLOAT_EQ(r_->facing, 0.0f);
    tick();  // state 0 in the cupboard mode: back on foot, not frozen
    EXPECT_EQ(r_->moveMode, PLAYER_MOVE_NORMAL);
    // A flap cupboard (kind 2) is entered turned by -90 but not stood in.
    inside(cb);
    cupboardOf(cb)->kind = 2;
    r_->reachAnim = 523;
    r_->facing = 100.0f;
    r_->cupboardState = 0;
    playerCupboardGetIn(1);
    EXPECT_FLOAT_EQ(r_->actionFacing, 10.0f);
    EXPECT_EQ(r_->cupboardKind, 2);
    EXPECT_EQ(r_->cupboardState, 1);
    tick();
    EXPECT_EQ(r_->moveMode, PLAYER_MOVE_NORMAL);
    EXPECT_EQ(r_->cupboardState, 0);
    cupboardOf(cb)->kind = 1;
}

// ---- Reactions and small routines -----------------------------------------------------------------

TEST_F(PlayerStation, FootstepsPostNoiseAboveSix) {
    place(3.0f, 0.0f, 5.0f, 0.0f);
    r_->footstepEvent = -1;
    playerFootstepNoise(r_, 6.0f);
    EXPECT_EQ(r_->footstepEvent, -1);
    playerFootstepNoise(r_, 6.01f);
    EXPECT_NE(r_->footstepEvent, -1);
    const i32 first = r_->footstepEvent;
    r_->flags2 |= PLAYER_FLAG2_SPIRIT;
    r_->footstepEvent = -1;
    playerFootstepNoise(r_, 9.0f);
    EXPECT_EQ(r_->footstepEvent, -1);
    r_->flags2 &= ~PLAYER_FLAG2_SPIRIT;
    (void)first;
}

TEST_F(PlayerStation, HitReactionsByPosture) {
    struct Case {
        const char* name;
        u32 mode, flags;
        u32 wantAnim;       // the animation started or requested
        u32 wantMode;
    };
    const Case cases[] = {
        {"crouched", PLAYER_MOVE_NORMAL, PLAYER_FLAG_CROUCH, 651, PLAYER_MOVE_NORMAL},
        {"in cover standing", PLAYER_MOVE_NORMAL, PLAYER_FLAG_COVER, 657, PLAYER_MOVE_NORMAL},
        {"in cover crouched", PLAYER_MOVE_NORMAL, PLAYER_FLAG_COVER | PLAYER_FLAG_CROUCH, 658, PLAYER_MOVE_NORMAL},
        {"down", PLAYER_MOVE_ON_GROUND, 0, 653, PLAYER_MOVE_ON_GROUND},
        {"walking to a point", PLAYER_MOVE_WALK_TO, 0, 0, PLAYER_MOVE_WALK_TO},
    };
    for (const Case& k : cases) {
        place(3.0f, 0.0f, 5.0f, 0.0f);
        r_->moveMode = k.mode;
        r_->flags = k.flags;
        r_->actionAnim = 0;
        r_->lookDir = {0.0f, 0.0f, 1.0f};
        DamageRecord d{};
        d.source = p_;  // an attacker standing where the player stands counts as in front
        d.projType = -1;
        animPlay(p_, PLAYER_ANIM_STAND, 0.0f, 1.0f);
        playerReactToDamage(&d);
        const AnimTrack* t = animCurrentTrack(p_);
        const u32 got = r_->actionAnim ? r_->actionAnim : (t && t->animId != PLAYER_ANIM_STAND ? t->animId : 0);
        if (animGetData(static_cast<i32>(k.wantAnim)) || r_->actionAnim || k.wantAnim == 0) {
            EXPECT_EQ(got, k.wantAnim) << k.name;
        }
        EXPECT_EQ(r_->moveMode, k.wantMode) << k.name;
    }
}

// A hit without a source takes its attacker from the shooter's handle: an object behind the
// player on the ground gives the hit from behind. Once that object is freed and its slot
// holds another object in front, the old handle names nothing: the side is left to chance
// (seeded here to say "behind"), not taken from the new object.
TEST_F(PlayerStation, TheShooterIsFoundByHandleAndAStaleOneIsNoAttacker) {
    auto react = [&](u32 shooter) {
        place(3.0f, 0.0f, 5.0f, 0.0f);
        r_->moveMode = PLAYER_MOVE_ON_GROUND;
        r_->actionAnim = 0;
        r_->lookDir = {0.0f, 0.0f, 1.0f};
        DamageRecord d{};
        d.shooterRef = shooter;
        d.projType = -1;
        playerReactToDamage(&d);
        return r_->actionAnim;
    };
    constexpr u32 FRONT = 653, BACK = 654;
    const f32 behind[3] = {3.0f, 0.0f, 3.0f}, ahead[3] = {3.0f, 0.0f, 7.0f};
    PropRecord* shooter = propCreate(1, behind, nullptr, 0, 0);
    ASSERT_NE(shooter, nullptr);
    const u32 handle = shooter->handle;
    EXPECT_EQ(react(handle), BACK) << "the shooter behind the player";
    propFree(shooter);
    PropRecord* other = propCreate(1, ahead, nullptr, 0, 0);
    ASSERT_NE(other, nullptr);
    ASSERT_EQ(other->handle >> 22, handle >> 22) << "the freed slot is taken again";
    ASSERT_NE(other->handle, handle);
    // A seed whose first draw says "behind".
    u32 seed = 0;
    for (;; ++seed) {
        randSeed(seed);
        if (static_cast<f32>(randNext()) * 2.3283064e-10f >= 0.5f) break;
    }
    randSeed(seed);
    EXPECT_EQ(react(handle), BACK) << "a stale handle: no attacker";
    EXPECT_EQ(react(other->handle), FRONT) << "the object now in the slot, by its own handle";
    propFree(other);
}

// The kit's vent reach starts 0.6 in front of the grille: the plan stands the player there,
// facing the wall, never inside it.
TEST_F(PlayerStation, TheVentIsReachedFromInFrontOfItsGrille) {
    PropRecord* vent = nullptr;
    for (i32 i = 0; i < doorCount() && !vent; ++i)
        if (DoorRecord* d = doorGetByIndex(i); d && d->kind == DOOR_KIND_VENT) vent = doorGetObject(d);
    ASSERT_NE(vent, nullptr);
    place(vent->position[0], 1.0f, vent->position[2] - 1.5f, 0.0f);
    PlayerUsePlan plan;
    playerPlanVentUse(&plan, p_, vent);
    EXPECT_EQ(plan.anim, 638);
    ASSERT_TRUE(plan.hasPoint);
    const f32 y = vent->yaw * 3.14159265f / 180.0f;
    EXPECT_NEAR(plan.point[0], vent->position[0] - 0.6f * std::sin(y), 1e-4f);
    EXPECT_NEAR(plan.point[2], vent->position[2] - 0.6f * std::cos(y), 1e-4f);
    EXPECT_NEAR(plan.facing, y, 1e-5f);
}

// The grab of a human shield: the player is sent 0.6 behind the victim (the two slides' start
// keys), holds it facing its way with three struggle lives, and the victim reels held.
TEST_F(PlayerStation, GrabbingAShieldSlidesInBehindTheVictim) {
    PropRecord* guard = chrFindByTag(mkdata::SAMPLE_TAG_PATROL);
    ASSERT_NE(guard, nullptr);
    place(guard->position[0] - 1.0f, guard->position[1], guard->position[2] - 1.0f, 30.0f);
    c_->target = guard;
    r_->flags = 0x1a0u | PLAYER_FLAG_CROUCH;
    r_->actionAnim = 0;
    playerGrabShield(0);
    EXPECT_EQ(r_->actionAnim, 326u) << "slide_player";
    EXPECT_EQ(r_->actionFlags & 0x7FFFFFFFu, 0x41101u);
    EXPECT_FLOAT_EQ(r_->actionAngle2, guard->yaw);
    const f32 y = guard->yaw * 3.14159265f / 180.0f;
    EXPECT_NEAR(r_->actionTarget.x, guard->position[0] - 0.6f * std::sin(y), 1e-3f);
    EXPECT_NEAR(r_->actionTarget.z, guard->position[2] - 0.6f * std::cos(y), 1e-3f);
    EXPECT_EQ(r_->moveMode, PLAYER_MOVE_NORMAL);
    EXPECT_EQ(r_->flags & (PLAYER_FLAG_SHIELD | 0x1a0u), PLAYER_FLAG_SHIELD);
    EXPECT_NE(r_->flags & PLAYER_FLAG_CROUCH, 0u) << "only the grab's bits are cleared";
    EXPECT_EQ(r_->struggleWords[2], 3u);
    EXPECT_FLOAT_EQ(r_->facing, guard->yaw);
    EXPECT_TRUE(animIsCurrent(guard, 341)) << "slide_enemy";
    EXPECT_EQ(guard->linkedProp.get(), p_);
    // Without a victim nothing happens.
    c_->target = nullptr;
    r_->flags = 0;
    playerGrabShield(0);
    EXPECT_EQ(r_->flags & PLAYER_FLAG_SHIELD, 0u);
    guard->linkedProp = nullptr;
}

// The floor words re-probed where the player stands, from above its feet: beside the low step
// the room's floor, over it the step's top; the player's own position never moves.
TEST_F(PlayerStation, TheFloorReferenceIsProbedWhereThePlayerStands) {
    using namespace mkdata;
    place(SAMPLE_STEP_LOW.x1 + 0.5f, 0.0f, 1.5f, 0.0f);
    c_->floor = nullptr;
    c_->floorHeight = -5.0f;
    playerSetFloorReference(0.25f, 0, 1, 0);
    EXPECT_NE(c_->floor.get(), nullptr);
    EXPECT_NEAR(c_->floorHeight, 0.0f, 1e-3f);
    const Vector3 over = {SAMPLE_STEP_LOW.x0 + 0.5f, 0.0f, 1.5f};
    r_->pos = over;
    playerSetFloorReference(0.25f, 0, 1, 0);
    EXPECT_NEAR(c_->floorHeight, SAMPLE_STEP_LOW.y, 1e-3f);
    EXPECT_FLOAT_EQ(r_->pos.y, 0.0f);
    EXPECT_FLOAT_EQ(r_->pos.x, over.x);
}

TEST_F(PlayerStation, PlacedAtAPadAfterARestore) {
    place(3.0f, 0.0f, 5.0f, 0.0f);
    r_->flags = PLAYER_FLAG_CROUCH;
    r_->momentum[0] = 1.0f;
    playerPlaceAtPad(r_, 1002, 0, 0);
    EXPECT_NEAR(r_->pos.x, p_->position[0], 1e-5f);
    EXPECT_NEAR(r_->pos.z, p_->position[2], 1e-5f);
    EXPECT_NEAR(r_->eye.y, r_->pos.y + 1.0f, 1e-5f);
    EXPECT_EQ(r_->flags & PLAYER_FLAG_CROUCH, 0u);
    EXPECT_EQ(r_->momentum[0], 0.0f);
    EXPECT_FLOAT_EQ(r_->facing, p_->yaw);
    r_->moveMode = PLAYER_MOVE_CUPBOARD;
    r_->actionRequest = 5;
    playerReleaseHold(r_);
    EXPECT_EQ(r_->moveMode, PLAYER_MOVE_NORMAL);
}

}  // namespace
