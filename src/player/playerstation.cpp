// Stations: the stand point an interaction sends the player to (with a facing, an arrival mode
// and a callback), the weapon put away around it, and the helpers for a character the player
// holds (the holding test, the release and the placement from the two models' root keys).
#include "player/playerstation.h"

#include "player/player.h"
#include "player/playeranim.h"
#include "player/playerint.h"
#include "player/playershot.h"

#include "bg/bg.h"
#include "character/chrrecord.h"
#include "character/chrshotlink.h"
#include "enemy/aicore.h"
#include "enemy/aireturn.h"
#include "model/obinstance.h"
#include "props/body.h"
#include "props/prop.h"
#include "vm/vm.h"
#include "weapon/gundef.h"
#include "world/edgeoffset.h"
#include "world/move.h"

#include <cfloat>
#include <cmath>

namespace {

// Sends the current player to a stand point and manages what it holds on the way and afterwards.
// Entering a station works out point and facing, switches to the walking mode and stores the
// arrival mode and callback in the record; stowing and restoring the weapon form a pair around it.
// Held characters are found through the holder's target and placed by the difference of the two
// models' root keys. The probes cast a horizontal ray ahead and report what it meets.
constexpr u32 FLAG2_WEAPON_STOWED = 0x2000;
constexpr u32 STATION_FACE_AWAY = 0x1, STATION_STOW_A = 0x2, STATION_STOW_B = 0x4;
constexpr u32 CHR_FLAG_HELD_CIVILIAN = 0x200000;
constexpr u32 PROP_FLAG_NO_ROOT = 0x100;  // the prop's position is its root's
constexpr i32 BODY_DROP_CARRIED = 4;

// The root key of an instance: track A's, or while a blend runs the mix of A and B.
Vector3 rootKey(const PropRecord* p) {
    const ModelInstance* in = p && p->model ? p->model.get() : nullptr;
    if (!in) return {0.0f, 0.0f, 0.0f};
    const f32* a = in->trackA.root;
    Vector3 k = {a[0], a[1], a[2]};
    // blendValue tells whether a blend runs, blendFraction how far B counts: roots of 1 and 3 at a
    // fraction of 0.25 give 1.5.
    if (in->blendValue > 0.0f) {
        const f32* b = in->trackB.root;
        const f32 w = in->blendFraction;
        k = {a[0] + (b[0] - a[0]) * w, a[1] + (b[1] - a[1]) * w, a[2] + (b[2] - a[2]) * w};
    }
    return k;
}

}  // namespace

void playerEnterStation(u32 arrivalMode, u32 flags, const f32* point, f32 facing, const WallEdge* edge, f32 offset,
                        f32 along, PlayerStationFn callback) {
    PlayerRecord* r = currentPlayer;
    if (!r) return;
    if (point) {
        r->stationPoint = {point[0], point[1], point[2]};
        r->stationFacing = facing;
    } else if (edge) {
        f32 length = 0.0f;
        f32 t = edgeProject(&r->pos.x, edge, &length);
        // Returns before the record is touched, so an earlier station stays whole. The negated
        // test also catches a length that is not a number.
        if (!(length >= EDGE_MIN_LENGTH)) return;  // an edge without a direction gives no point
        // FLT_MAX means no wish, and the player's own projection onto the edge stays. Otherwise
        // along is a fraction: 0.5 on an edge of length 4 gives t = 2.
        if (along != FLT_MAX) t = length * along;
        f32 at[3] = {0.0f, r->pos.y, 0.0f};
        edgePointAt(edge, t, offset, at);
        r->stationPoint = {at[0], r->pos.y, at[2]};
        // Gives a facing square to the edge. For a at (0, 0) and b at (1, 0) in x and z it is
        // atan2(0, -1) = 180 degrees, which looks along -z; facing away adds 180, and the sum of
        // 360 is not wrapped.
        f32 deg = std::atan2(edge->b[2] - edge->a[2], edge->a[0] - edge->b[0]) * (180.0f / PLAYER_PI);
        if (flags & STATION_FACE_AWAY) deg += 180.0f;
        r->stationFacing = deg;
    } else {
        return;
    }
    playerSetMovemode(r, PLAYER_MOVE_WALK_TO);
    r->stationMode = arrivalMode;
    r->stationCallback = callback;
    r->stationFlags = flags;
    r->stationMessage = 0;
    r->stationTicks = 0;
    if (flags & (STATION_STOW_A | STATION_STOW_B)) playerStowWeapon();
}

void playerStowWeapon() {
    PlayerRecord* r = currentPlayer;
    ChrRecord* c = r ? chrRecordOf(r->chrProp) : nullptr;
    if (!c) return;
    // With empty hands the earlier stowed weapon is kept, so a second call does not lose it; the
    // flag is set either way.
    if (c->weapon != 0) {
        r->stowedWeapon = c->weapon;
        c->weapon = 0;
    }
    r->flags2 |= FLAG2_WEAPON_STOWED;
}

void playerRestoreWeapon() {
    PlayerRecord* r = currentPlayer;
    ChrRecord* c = r ? chrRecordOf(r->chrProp) : nullptr;
    if (!c) return;
    // -1 means nothing is stowed. A weapon taken up meanwhile is not replaced, and the stowed one
    // then stays in the record.
    if (c->weapon == 0 && r->stowedWeapon != -1) {
        c->weapon = r->stowedWeapon;
        r->stowedWeapon = -1;
    }
    r->flags2 &= ~FLAG2_WEAPON_STOWED;
}

u32 playerWeaponChanging() {
    const PlayerRecord* r = currentPlayer;
    const ChrRecord* c = r ? chrRecordOf(r->chrProp) : nullptr;
    if (!c) return 0;
    return c->handB.gun != heldWeaponGun(c->weapon, 1) ? 1u : 0u;
}

bool playerIsHoldingChr(const ChrRecord* chr) {
    if (!chr || !chr->obj) return false;
    const i32 n = playerGetCount();
    for (i32 i = 0; i < n; ++i) {
        const PlayerRecord* p = playerGet(i);
        if (!p || !(p->flags & (PLAYER_FLAG_SHIELD | PLAYER_FLAG_CARRY))) continue;
        const ChrRecord* c = chrRecordOf(p->chrProp);
        if (c && c->target.get() == chr->obj.get()) return true;
    }
    return false;
}

void playerReleaseHeldChr(PlayerRecord* p) {
    ChrRecord* own = p ? chrRecordOf(p->chrProp) : nullptr;
    if (!own) return;
    PropRecord* h = own->target;
    if (ChrRecord* held = chrRecordOf(h)) {
        const bool civilian = chrIsCivilian(h) != 0;
        if (civilian) held->flags1 |= CHR_FLAG_HELD_CIVILIAN;
        // A cutscene or a civilian gets the plain behaviour without a return to the target. The
        // civilian flag above is set even during a cutscene.
        if (!civilian && !vmIsCutsceneRunning()) {
            aiReturnToTarget(h, 1);
            aiSetBehaviour(held, 1, 0);
        } else {
            aiSetBehaviour(held, 0, 2);
        }
    }
    own->target = nullptr;
    p->flags &= ~(PLAYER_FLAG_SHIELD | PLAYER_FLAG_FALLING);
}

void playerPlaceHeldObject(const f32* base, PropRecord* holder, PropRecord* held, u32 useY) {
    if (!base || !holder || !held) return;
    const Vector3 a = rootKey(holder), b = rootKey(held);
    // The offset between the roots is turned by the holder's yaw, so the held object keeps its
    // place relative to the holder as that turns.
    const Vector3 off = pvTurnByYaw({b.x - a.x, b.y - a.y, b.z - a.z}, holder->yaw);
    held->position[0] = base[0] + off.x;
    held->position[1] = useY ? base[1] + off.y : base[1];
    held->position[2] = base[2] + off.z;
    held->yaw2 = holder->yaw;
}

void playerPlaceCarriedBody(const f32* base) {
    PlayerRecord* r = currentPlayer;
    ChrRecord* c = r ? chrRecordOf(r->chrProp) : nullptr;
    if (!c || !c->target) return;
    const BodyDropRecord* d = bodyGetDropRecord(c->target);
    if (d && d->state == BODY_DROP_CARRIED) playerPlaceHeldObject(base, r->chrProp, c->target, 0);
}

u32 playerProbeAhead(PlayerRecord* p, f32 along, f32 up, f32 ahead, u32 reflect, f32* clear, Vector3* result, u32 arg,
                     f32* distance, const f32* from, const f32* direction) {
    if (clear) *clear = 0.0f;
    if (!p || !from || !direction) return 0;
    const f32 l = std::sqrt(direction[0] * direction[0] + direction[2] * direction[2]);
    if (!(l > 1e-6f)) return 0;  // no direction: nothing to cast
    const f32 hx = direction[0] / l, hz = direction[2] / l;
    Vector3 start = {from[0] + hx * along, from[1] + up, from[2] + hz * along};
    if (p->flags & (PLAYER_FLAG_LADDER | PLAYER_FLAG_HANG)) {
        const PropRecord* body = p->chrProp;
        const ModelInstance* in = body && body->model ? body->model.get() : nullptr;
        // On a ladder or hanging, the start height comes from the animation's root instead of
        // from.
        start.y = (in ? in->trackA.root[1] : 0.0f) + up;
    }
    Vector3 ray = {hx * ahead, 0.0f, hz * ahead};
    // Casts from the far end back towards the start, so clear is then measured from the far end.
    if (reflect == 1) {
        start = pvAdd(start, ray);
        ray = pvScale(ray, -1.0f);
    }
    const Vector3 toStart = pvSub(start, p->eye);
    const i32 room = bgFindRoomAlongSegment(&p->eye, p->eyeRoom, &toStart, 0);
    Vector3 hit = pvAdd(start, ray);
    void* face = nullptr;
    PropRecord* object = bgRayCastWorld(room, &start, &ray, 0, &hit, nullptr, nullptr, &face, arg);
    if (!object && !face) return 0;
    const f32 len = pvLength(ray);
    // The free share of the ray: a hit 0.6 along a ray of 1.5 gives 0.4. Without a hit it stays 0,
    // and result and distance are not written.
    if (clear) *clear = len > 0.0f ? pvLength(pvSub(hit, start)) / len : 0.0f;
    if (result) *result = hit;
    if (distance) {
        // Measured level from the caller's point, not from the shifted start, so along is
        // included.
        const f32 dx = hit.x - from[0], dz = hit.z - from[2];
        *distance = std::sqrt(dx * dx + dz * dz);
    }
    return 1;
}

u32 playerProbeAheadFromPos(PlayerRecord* p, f32 along, f32 up, f32 ahead, u32 reflect, f32* clear, Vector3* result,
                            u32 arg, f32* distance) {
    if (!p) return 0;
    const f32 a = p->facing * (PLAYER_PI / 180.0f);
    // Facing 0 looks along +z and 90 along +x.
    const f32 dir[3] = {std::sin(a), 0.0f, std::cos(a)};
    return playerProbeAhead(p, along, up, ahead, reflect, clear, result, arg, distance, &p->pos.x, dir);
}

void playerSetFloorReference(f32 y, i32 dist, i32 fromRoot, i32 mask) {
    PlayerRecord* r = currentPlayer;
    PropRecord* p = r ? r->chrProp.get() : nullptr;
    ChrRecord* c = p ? chrRecordOf(p) : nullptr;
    if (!c) return;
    // The floor code measures from the root; from the feet the root's height comes off again.
    const ModelInstance* in = p->model.get();
    const f32 root = in && in->boneMatrices ? in->boneMatrices.get()[13] : 0.0f;
    const f32 up = fromRoot && !(p->flags & PROP_FLAG_NO_ROOT) ? y - root : y;
    // A copy, so the floor code cannot move the player's own position through it.
    f32 at[3] = {r->pos.x, r->pos.y, r->pos.z};
    chrFloorHeightAt(c, at, up, static_cast<f32>(dist), mask);
}
