// A character's look, head and eye points, its turning towards a target or a yaw, the
// teleport to a pad and the rescue of a character that has left the level.
#include "character/chrrecord.h"

#include "anim/anim.h"
#include "bg/bg.h"
#include "character/chrleadanim.h"
#include "core/maths.h"
#include "core/mathutil.h"
#include "core/time.h"
#include "enemy/aichr.h"
#include "game/game.h"
#include "model/obinstance.h"
#include "model/obskeleton.h"
#include "props/prop.h"
#include "props/propmodel.h"
#include "vm/vm.h"
#include "weapon/gundef.h"
#include "world/floor.h"
#include "world/pad.h"
#include "world/route.h"

#include <cfloat>
#include <cmath>
#include <cstring>

namespace {

constexpr f32 DEG = 57.29578f;
constexpr f32 RAD = 0.017453292f;
constexpr u8 INSTANCE_LOOK_HELD = 0x0c;    // byte 192 of the instance: the head keeps its look
constexpr u32 FLAGS1_LOOK_FROZEN = 1u << 24;
constexpr u32 PROP_FLAG_NO_SKELETON = 0x100;
constexpr u32 PROP_FLAG_DETAILED = 0x200000;
constexpr f32 EYE_ABOVE_ROOT = 0.65f;
constexpr f32 EYE_NO_SKELETON = 1.8f;
constexpr f32 HEAD_HEIGHT_STEP = 0.02f;
constexpr i32 SKELETON_HEAD_A = 5 - 3, SKELETON_HEAD_B = 6 - 3;  // record words 5 and 6
constexpr u32 RESCUE_BLOCKING_HIGH = (1u << 4) | (1u << 8);     // behaviours 36 and 40
constexpr f32 RESCUE_REACH = 10.0f;
// The box a fresh eye point's room is looked for in: from the eyes up by this, and as far out.
constexpr f32 EYE_ROOM_UP = 0.1f, EYE_ROOM_REACH = 0.1f;
static_assert(EYE_ROOM_REACH == BG_SPOT_REACH, "the spots' grid is made for the eyes' box");

f32 rootHeight(const PropRecord* o) {
    const ModelInstance* in = o->model.get();
    const SkeletonRecord* sk = in ? in->skeleton.get() : nullptr;
    return sk ? sk->rootHeight : 0.0f;
}

// The eye height above the feet.
f32 eyeHeight(const PropRecord* o) {
    return (o->flags & PROP_FLAG_NO_SKELETON) ? EYE_NO_SKELETON : rootHeight(o) + EYE_ABOVE_ROOT;
}

void defaultLook(ChrRecord* chr, const PropRecord* o) {
    const f32 yaw = o->yaw * RAD;
    chr->lookPos[0] = o->position[0] + 10.0f * std::sin(yaw);
    chr->lookPos[1] = o->position[1] + 1.3f;
    chr->lookPos[2] = o->position[2] + 10.0f * std::cos(yaw);
}

// Whether a point lies in the character's own body column; both ends of the height count.
bool inOwnColumn(const ChrRecord* chr, const PropRecord* o, const f32* p) {
    const ChrBodyRow* row = chrBodyRow(chr->body);
    const f32 dx = p[0] - o->position[0], dz = p[2] - o->position[2];
    if (dx * dx + dz * dz >= row->radius * row->radius) return false;
    return p[1] >= o->position[1] - 0.1f && p[1] <= o->position[1] + row->height + 0.1f;
}

void setLook(ChrRecord* chr, const f32* p, f32 up) {
    chr->lookPos[0] = p[0];
    chr->lookPos[1] = p[1] + up;
    chr->lookPos[2] = p[2];
}

// The turn-to yaw back into 0..360 (360 itself stays).
f32 wrapTurn(f32 y) {
    if (y > 360.0f) return y - 360.0f;
    if (y < 0.0f) return y + 360.0f;
    return y;
}

// The room reached from `from` to `to`, walked through the portals from `room`.
i32 walkRooms(const f32* from, const f32* to, i32 room) {
    const Vector3 start = {from[0], from[1], from[2]};
    const Vector3 delta = {to[0] - from[0], to[1] - from[1], to[2] - from[2]};
    return bgFindRoomAlongSegment(&start, room, &delta, 0);
}

}  // namespace

void chrStep(ChrRecord* chr) { chrUpdateLookPoint(chr); }

void chrUpdateLookPoint(ChrRecord* chr) {
    PropRecord* o = chr ? chr->obj.get() : nullptr;
    if (!o || timeIsPaused()) return;
    if (aiSendLookMessage(chr, o) == -1) return;
    if (chr->targetKind == 0) {
        const ModelInstance* in = o->model.get();
        if (in && (reinterpret_cast<const u8*>(in)[192] & INSTANCE_LOOK_HELD)) return;
        defaultLook(chr, o);
        return;
    }
    if (chr->flags1 & FLAGS1_LOOK_FROZEN) return;
    if (inOwnColumn(chr, o, chr->targetPos)) {
        defaultLook(chr, o);
        return;
    }
    const PropRecord* t = chr->target.get();
    if (!t || chr->targetKind != 1) {
        setLook(chr, chr->targetPos, 0.0f);
        return;
    }
    switch (t->type) {
    case 0x100: setLook(chr, t->position, 0.5f); break;
    case 0x1:
    case 0x40:
    case 0x200:
    case 0x2000: setLook(chr, t->position, 0.0f); break;
    case 0x8: {
        const f32 dx = chr->targetPos[0] - o->position[0], dz = chr->targetPos[2] - o->position[2];
        if (gunModeTestFlag(chr->handB.gun, 0) && chr->targetPos[1] < o->position[1] - 0.1f && dx * dx + dz * dz > 25.0f) {
            setLook(chr, chr->targetPos, 0.4f);
        } else if (const ChrRecord* tc = static_cast<const ChrRecord*>(t->ext.get())) {
            for (i32 k = 0; k < 3; ++k) chr->lookPos[k] = chr->targetPos[k] + tc->headPos[k] - t->position[k];
        }
        break;
    }
    default: break;
    }
}

void chrUpdateHeadPoint(PropRecord* o) {
    ChrRecord* chr = chrRecordOf(o);
    if (!chr) return;
    const ModelInstance* in = o->model.get();
    const SkeletonRecord* sk = in ? in->skeleton.get() : nullptr;
    if (!(o->flags & PROP_FLAG_NO_SKELETON) && (o->viewMask & 0xffff) && (o->flags & PROP_FLAG_DETAILED) && sk &&
        in->boneMatrices) {
        const Matrix4* bones = reinterpret_cast<const Matrix4*>(in->boneMatrices.get());
        const Matrix4& a = bones[sk->namedBones[SKELETON_HEAD_A]];
        const Matrix4& b = bones[sk->namedBones[SKELETON_HEAD_B]];
        Matrix4 world;
        propBuildMatrix(&world, o, 1, 0);
        Vector3 out = {(a.m[12] + b.m[12]) * 0.5f, (a.m[13] + b.m[13]) * 0.5f, (a.m[14] + b.m[14]) * 0.5f};
        mtxTransformPoint(&world, &out);
        chr->headPos[0] = out.x, chr->headPos[1] = out.y, chr->headPos[2] = out.z;
    } else {
        chr->headPos[0] = o->position[0];
        chr->headPos[2] = o->position[2];
        chr->headPos[1] = o->position[1] + eyeHeight(o);
        // Lying (kind 2) and crouching (kind 1) animations lower the head.
        const i32 kind = in ? animGetClass(static_cast<i32>(chrLeadingTrack(in).animId)) >> 4 : -1;
        if (kind == 2) chr->headPos[1] = o->position[1] + 0.3f;
        else if (kind == 1) chr->headPos[1] = o->position[1] + 0.8f;
    }
    const f32 y = chr->headPos[1];
    if (g_gameSetupCurrent.gameMode != 2) {
        chr->headHeight = y;
        return;
    }
    const f32 d = y - chr->headHeight;
    // A little slack: the steps of 0.02 added in floats fall a hair short of the goal.
    if (std::fabs(d) <= HEAD_HEIGHT_STEP + 1e-5f) chr->headHeight = y;
    else chr->headHeight += d > 0.0f ? HEAD_HEIGHT_STEP : -HEAD_HEIGHT_STEP;
}

namespace {

// Whether the character is the one the rescue looks at this frame (then it is put back on its
// pad when no room lies within reach of it).
bool mayNeedRescue(const ChrRecord* chr) {
    return chr->slot == aiRotatingSlot() && !(chr->behaviour[1] & RESCUE_BLOCKING_HIGH) && !vmIsCutsceneRunning();
}

// chrUpdateRoom, with the room of a fresh eye point found through the spot's floors when the
// object stands over it.
void updateRoom(PropRecord* o, i32 reset, FloorSpot* spot) {
    ChrRecord* chr = chrRecordOf(o);
    if (!chr) return;
    const f32 h = eyeHeight(o);
    const f32 eye[3] = {o->position[0], o->position[1] + h, o->position[2]};
    const PadRecord* pad = (chr->flags3 & 1) ? padGetByNumber(chr->curPad) : nullptr;
    if (pad) {
        const f32 from[3] = {pad->x, pad->y + h, pad->z};
        std::memcpy(chr->eyePos, eye, sizeof eye);
        const i32 room = walkRooms(from, eye, pad->room);
        o->room = room ? room : pad->room;
    } else if (reset) {
        std::memcpy(chr->eyePos, eye, sizeof eye);
        const Vector3 p = {eye[0], eye[1], eye[2]};
        o->room = spot && floorSpotIsAt(spot, eye[0], eye[2]) ? floorSpotFindRoom(spot, eye[1], EYE_ROOM_UP, EYE_ROOM_REACH)
                                                               : floorFindRoom(&p, EYE_ROOM_UP, EYE_ROOM_REACH);
    } else {
        f32 from[3];
        std::memcpy(from, chr->eyePos, sizeof from);
        std::memcpy(chr->eyePos, eye, sizeof eye);
        o->room = walkRooms(from, eye, o->room);
    }

    if (!mayNeedRescue(chr)) return;
    const f32 box[6] = {-1e30f,
                        o->position[1] + o->centreOffset[1] - o->halfExtents[1] - RESCUE_REACH,
                        -1e30f,
                        1e30f,
                        o->position[1] + o->centreOffset[1] + o->halfExtents[1] + RESCUE_REACH,
                        1e30f};
    // Without a current pad there is nowhere to put the character back; a pad outside the
    // level too is not tried again from inside the teleport.
    static bool rescuing = false;
    if (rescuing || chr->curPad == -1 || bgCountRoomsInBox(0, box) != 0) return;
    rescuing = true;
    chrTeleportToPad(o, chr->curPad, nullptr, -1.0f, 0);
    rescuing = false;
}

void* teleport(PropRecord* o, i32 padNumber, const f32* pos, f32 yaw, i32 setHome, FloorSpot* spot) {
    ChrRecord* chr = chrRecordOf(o);
    const PadRecord* pad = padGetByNumber(padNumber);
    if (!chr || !pad) return nullptr;
    chr->curPad = padNumber;
    chr->prevPad = chr->destPad = -1;
    chr->zoneStepsLeft = chr->crossStepsLeft = 0;
    chr->routeFollower.progress = chr->routeFollower.valid = 0;
    chr->routeFollower.plannedFrom = chr->routeFollower.nextWaypoint = -1;
    if (yaw < 0.0f) yaw += 360.0f;
    else if (yaw >= 360.0f) yaw -= 360.0f;
    if (yaw >= 0.0f && yaw < 360.0f) o->yaw = o->yaw2 = yaw;
    const f32 at[3] = {pos ? pos[0] : pad->x, pos ? pos[1] : pad->y, pos ? pos[2] : pad->z};
    std::memcpy(o->position, at, sizeof at);
    std::memcpy(chr->lastPos, at, sizeof at);
    // Over the spot, off the pad path and out of the rescue's sight, the room of the eyes and
    // the floor under the feet are one query of the spot's floors.
    const bool overSpot = spot && floorSpotIsAt(spot, at[0], at[2]) && !((chr->flags3 & 1) && pad) && !mayNeedRescue(chr);
    f32 floorHeight = -FLT_MAX;
    void* face = nullptr;
    PropRecord* under = nullptr;
    if (overSpot) {
        const f32 eye[3] = {at[0], at[1] + eyeHeight(o), at[2]};
        std::memcpy(chr->eyePos, eye, sizeof eye);
        o->room = floorSpotStand(spot, eye[1], EYE_ROOM_UP, EYE_ROOM_REACH, at[1] + CHR_FLOOR_PROBE_UP, &floorHeight, &face, &under);
    } else {
        updateRoom(o, 1, spot);
    }
    if (setHome) {
        chr->homePadIdx = chr->curPad;
        std::memcpy(chr->homePos, at, sizeof at);
        chr->homeYaw = yaw;
        chr->homeValid = 1;
    }
    if (!overSpot) return chrProbeFloorOver(o, spot);
    if (floorHeight != -FLT_MAX) chrKeepProbedFloor(o, chr, floorHeight, face, under);
    return chr->floor.get();
}

}  // namespace

void chrUpdateRoom(PropRecord* o, i32 reset) { updateRoom(o, reset, nullptr); }

void chrTurnToTarget(PropRecord* o, i32 instant) {
    ChrRecord* chr = chrRecordOf(o);
    if (!chr || gameTicks == 0 || !chr->target) return;
    const f32* to = chr->targetKind != 0 ? chr->targetPos : chr->target->position;
    f32 yawTo = std::atan2(to[0] - o->position[0], to[2] - o->position[2]) * DEG;
    if (yawTo < 0.0f) yawTo += 360.0f;
    const f32 diff = mathAngleDiffDeg(o->yaw, yawTo);
    chr->turnDiff = diff;
    f32 turn = o->yaw2;
    const f32 step = gameTicksF * chr->turnRate;
    if (instant || std::fabs(diff) < step) turn += diff;
    else turn += diff > 0.0f ? step : -step;
    o->yaw2 = wrapTurn(turn);
}

i32 chrTurnToYaw(PropRecord* o, f32 yaw, i32 instant) {
    ChrRecord* chr = chrRecordOf(o);
    if (!chr) return 0;
    const f32 diff = mathAngleDiffDeg(o->yaw, yaw);
    f32 turn = o->yaw2;
    const f32 step = gameTicksF * chr->turnRate;
    if (instant || std::fabs(diff) < step) turn = yaw;
    else turn += diff > 0.0f ? step : -step;
    o->yaw2 = wrapTurn(turn);
    return std::fabs(mathAngleDiffDeg(yaw, o->yaw2)) < 0.0001f ? 1 : 0;
}

void* chrTeleportToPad(PropRecord* o, i32 padNumber, const f32* pos, f32 yaw, i32 setHome) {
    return teleport(o, padNumber, pos, yaw, setHome, nullptr);
}

void chrDropToNearestPad(PropRecord* o, f32 pos[3]) {
    // The drop, the room of the eyes and the floor under the feet all ask at pos's x, z.
    FloorSpot spot;
    const bool shared = floorSpotBegin(&spot, pos[0], pos[2], EYE_ROOM_REACH);
    if (!shared) {
        routeCanDropToFloor(pos, 0);
    } else {
        const f32 h = floorSpotGetHeight(&spot, pos[1], ROUTE_BODY_HEIGHT, nullptr, nullptr);
        if (h != -FLT_MAX) pos[1] = h;
    }
    const i32 pad = padFindNearest(pos, 0.0f);
    if (pad >= 0) teleport(o, pad, pos, o->yaw, 1, shared ? &spot : nullptr);
    else std::memcpy(o->position, pos, 12);
}
