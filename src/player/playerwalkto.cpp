// Move mode 0x10000: the body walks by itself to the stand point of an interaction, turns to
// the wanted facing there and enters the arrival mode; a walk that gets stuck gives up (or goes
// on to the arrival mode when the station asks for it).
#include "player/playerstation.h"

#include "player/player.h"
#include "player/playeranim.h"
#include "player/playerdispatch.h"
#include "player/playerint.h"

#include "character/chrrecord.h"
#include "core/lang.h"
#include "core/rand.h"
#include "core/time.h"
#include "hud/hud.h"
#include "props/door.h"
#include "props/prop.h"
#include "world/floor.h"
#include "world/move.h"

#include <cfloat>
#include <cmath>

namespace {

// Moves the body toward stationPoint a step per call until it arrives, gets stuck or loses the
// floor. playerMovemodeWalkToPoint sets facing and stick, moves through floorMoveChrAlt and then
// calls arrive or stuck. arrive may be called over many ticks while the body turns.
// enterArrivalMode hands over to the stored mode and callback, passing 1 for an arrival and 0 for
// a stuck walk that goes on. A fall ends the walk without running the callback.
constexpr f32 WALK_SHARE = 0.4f;
// Compared with a squared distance, so the limit is 0.5 units. Likewise MOVED_MIN_SQ stands for
// 0.01 and ARRIVE_NEAR_SQ for about 0.32.
constexpr f32 TURN_RANGE_SQ = 0.25f;
constexpr f32 TURN_LIMIT = 80.0f;
constexpr f32 PRESS_DOWN = 0.02f;
constexpr f32 STEP_SNAP = 0.3f;
constexpr f32 MOVED_MIN_SQ = 0.0001f;
constexpr f32 ARRIVE_NEAR_SQ = 0.1f;
constexpr f32 YAW_MATCH = 0.01f;
constexpr u32 STATION_GO_ON_STUCK = 0x8;
constexpr u32 ACTION_JUMP_FENCE = 403, ACTION_JUMP_OFF = 404;
constexpr i32 SOUND_GRUNT_A = 116, SOUND_GRUNT_B = 117;
constexpr i32 NOTICE_KIND_LEVEL = 2;
constexpr f32 DEG = 180.0f / PLAYER_PI;

f32 wrapDeg(f32 a) {
    while (a > 180.0f) a -= 360.0f;
    while (a <= -180.0f) a += 360.0f;
    return a;
}

// The arrival callback and flags: once, as the arrival mode is entered.
void enterArrivalMode(PlayerRecord* r, u32 arrived) {
    // Mode and callback are copied and cleared first, so this function does not overwrite a new
    // station that the callback sets up.
    const u32 mode = r->stationMode;
    const PlayerStationFn cb = r->stationCallback;
    r->stationMode = PLAYER_MOVE_NORMAL;
    r->stationCallback = nullptr;
    playerSetMovemode(r, mode);
    if (cb) cb(arrived);
}

// Runs again each tick at the point until the body's yaw is within 0.01 degrees of the wanted
// facing and no weapon change is going on. Only then does the arrival mode begin.
void arrive(PlayerRecord* r, PropRecord* p) {
    r->moveStick[0] = r->moveStick[1] = 0.0f;
    r->facing = r->stationFacing;
    const f32 a = r->stationFacing / DEG;
    r->lookDir.x = std::sin(a);
    r->lookDir.z = std::cos(a);
    if (!p || std::fabs(wrapDeg(p->yaw - r->stationFacing)) > YAW_MATCH || playerWeaponChanging()) return;
    playerSetFacing(r, r->stationFacing);
    PropRecord* t = r->interactProp;
    const bool doorGone = t && t->type == PROP_TYPE_DOOR_OBJECT && !doorCanPeek(t, r->interactState == 0 ? 1 : 0);
    // If the door can no longer be peeked or the target changed during the walk, the pending
    // action is dropped, but the arrival mode is still entered.
    if (doorGone || playerTargetStateChanged()) {
        r->actionAnim = 0;
        r->actionFlags = 0;
        playerClearInteractionTarget();
    }
    // Read after a dropped action has been zeroed, so that one makes no grunt, and before the mode
    // change and callback can alter it.
    const u32 pending = r->actionAnim;
    r->stationFlags = 0;
    enterArrivalMode(r, 1);
    if (pending == ACTION_JUMP_FENCE || pending == ACTION_JUMP_OFF) {
        const i32 sound = (randNext() & 1u) ? SOUND_GRUNT_B : SOUND_GRUNT_A;
        playerSayNow(sound, 0, 0);
    }
}

void stuck(PlayerRecord* r) {
    if (r->stationMessage) hudAddNotice(r->playerNum, NOTICE_KIND_LEVEL, textGet(static_cast<i32>(r->stationMessage)), 0.0f);
    // Without this flag the walk is cancelled: no callback runs, and the action, the peeked door
    // and the target are forgotten.
    if (!(r->stationFlags & STATION_GO_ON_STUCK)) {
        r->stationMode = PLAYER_MOVE_NORMAL;
        r->stationCallback = nullptr;
        playerSetMovemode(r, PLAYER_MOVE_NORMAL);
        r->actionAnim = 0;
        r->actionFlags = 0;
        r->peekDoor = nullptr;
        playerClearInteractionTarget();
    } else {
        enterArrivalMode(r, 0);
    }
    r->stationFlags = 0;
    r->stationMode = PLAYER_MOVE_NORMAL;
}

}  // namespace

// A call with no ticks or during a weapon change does nothing and leaves newPos as it came in.
void playerMovemodeWalkToPoint(Vector3* newPos, const f32*) {
    playerHandlerRan(PLAYER_HANDLER_WALK_TO);
    PlayerRecord* r = currentPlayer;
    if (!r || gameTicks <= 0 || playerWeaponChanging()) return;
    PropRecord* p = r->chrProp;
    ChrRecord* c = chrRecordOf(p);
    const f32 ticks = static_cast<f32>(gameTicks);
    r->moveStick[0] = r->moveStick[1] = 0.0f;
    // Counts calls and not ticks, so the stuck limit is a number of handler runs.
    ++r->stationTicks;

    // 1-2: the heading to the point, the facing and the stick the locomotion reads.
    const f32 dx = r->stationPoint.x - r->pos.x, dz = r->stationPoint.z - r->pos.z;
    // walkSpeed is per second: a speed of 3 over 2 ticks gives 3 / 60 * 2 * 0.4 = 0.04 units.
    const f32 step = r->walkSpeed * (1.0f / 60.0f) * ticks * WALK_SHARE;
    const f32 a = std::atan2(dx, dz) * DEG;
    // Within half a unit the facing is held, because the heading swings widely when the point is
    // this close.
    if (dx * dx + dz * dz > TURN_RANGE_SQ && std::fabs(r->facing - a) < TURN_LIMIT) r->facing = a;
    const f32 rel = (a - r->facing) / DEG;
    // The stick is relative to the facing: a heading straight ahead gives (0.4, 0), one 90 degrees
    // greater gives (0, -0.4).
    r->moveStick[0] = WALK_SHARE * sineTableCos(rel);
    r->moveStick[1] = -WALK_SHARE * sineTableSin(rel);

    // 3: the step, never past the point.
    const f32 sx = std::sin(a / DEG) * step, sz = std::cos(a / DEG) * step;
    // Each axis is clamped by itself: with 0.01 left in x and a step of 0.03, x becomes the
    // point's own value. That exact copy is what lets the test below compare floats for equality.
    Vector3 to = {std::fabs(dx) < std::fabs(sx) ? r->stationPoint.x : r->pos.x + sx, r->pos.y,
                  std::fabs(dz) < std::fabs(sz) ? r->stationPoint.z : r->pos.z + sz};
    // The step that lands on the point skips the collision move and keeps the current height.
    const bool atPoint = to.x == r->stationPoint.x && to.z == r->stationPoint.z;

    // 4: the move and the floor.
    if (!atPoint) {
        // Pushes slightly into the ground, so the move keeps meeting the floor on level or falling
        // ground.
        to.y = r->pos.y - PRESS_DOWN * ticks;
        const f32 wantY = to.y;
        const f32 floorBefore = c ? c->floorHeight : FLT_MAX;
        if (p) {
            const i32 room = floorFindRoom(&r->pos, 0.5f, 0.01f);
            if (room > 0) p->room = room;
        }
        MoveContact contact{};
        const i32 result = floorMoveChrAlt(playerChrSlot(r), &r->pos, &to, r->eyeHeight + r->headMargin, r->radius,
                                           &contact, 1, 0);
        playerTakeFloor(r, contact, to);
        bool onFloor = (result & MOVE_ON_FLOOR) != 0;
        const f32 floorAfter = c ? c->floorHeight : FLT_MAX;
        if (c && floorBefore < FLT_MAX && floorAfter < FLT_MAX) {
            // The floor's drop less the extra drop the move already made. From floor 1.0 to 0.9,
            // with the body left at the wanted 0.98, d is 0.1: under 0.3, so the body snaps to 0.9
            // and stays on the floor. A larger gap is not snapped.
            const f32 d = (floorBefore - floorAfter) - (wantY - to.y);
            if (std::fabs(d) < STEP_SNAP) {
                to.y = floorAfter;
                onFloor = true;
                r->stepHeightSum += d;
            }
        }
        // The station is cleared before the fall begins, so nothing resumes the walk on landing.
        // The fall keeps the walking speed as distance per tick.
        if (!onFloor) {
            playerClearInteractionTarget();
            r->stationCallback = nullptr;
            r->stationMode = PLAYER_MOVE_NORMAL;
            playerSetMovemode(r, PLAYER_MOVE_FALL);
            r->flags |= PLAYER_FLAG_FALLING;
            r->fallVel = {sx / ticks, 0.0f, sz / ticks};
            if (c) c->fallSpeed = 0.0f;
            r->pos = to;
            r->eye = {to.x, to.y + r->bob + r->eyeHeight, to.z};
            *newPos = to;
            return;
        }
    }

    // 5-7: arrival, or stuck.
    const f32 mx = to.x - r->pos.x, mz = to.z - r->pos.z;
    const f32 moved2 = mx * mx + mz * mz;
    const f32 rx = r->stationPoint.x - to.x, rz = r->stationPoint.z - to.z;
    // A body blocked within about 0.32 units of the point counts as arrived, for example when
    // another body stands on the exact spot.
    const bool arrived = atPoint || (moved2 < MOVED_MIN_SQ && rx * rx + rz * rz < ARRIVE_NEAR_SQ);
    r->pos = to;
    r->eye = {to.x, to.y + r->bob + r->eyeHeight, to.z};
    *newPos = to;
    // Arrival is tested before the time limit, so a body still turning at the point is never given
    // up as stuck.
    if (arrived) arrive(r, p);
    else if (moved2 < MOVED_MIN_SQ || r->stationTicks > PLAYER_STATION_STUCK_TICKS) stuck(r);
}
