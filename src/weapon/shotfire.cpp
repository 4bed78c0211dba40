// Projectile creation: guns fire through shotFire, everything else through shotCreate; both
// share the spray test of the flame types and the common set-up.
#include "weapon/shot.h"

#include <cmath>
#include <cstring>

#include "bg/bg.h"
#include "camera/camera.h"
#include "character/chrrecord.h"
#include "character/chrshotlink.h"
#include "character/damage.h"
#include "core/rand.h"
#include "core/time.h"
#include "enemy/aihitreaction.h"
#include "fx/fxchrstandin.h"
#include "fx/fxobj.h"
#include "player/player.h"
#include "player/playershot.h"
#include "props/prop.h"
#include "weapon/mark.h"
#include "weapon/shotint.h"
#include "weapon/shotlight.h"

namespace {

// In units of the throw direction's length. shotFire subtracts it from that length, so a throw of
// exactly 0.055 gets speed 0 and a longer one gains speed in proportion to the excess.
constexpr f32 KNIFE_MIN_THROW = 0.055f;
constexpr i32 TRACER_STREAK_PRESET = 8;

// Types that normally end as marks instead of pool records; shotSprayBurst returns 0 at once for
// other types.
bool isSprayType(i32 type) { return type == 21 || type == 22 || type == 40; }

// `word` counts 4-byte words, not bytes, so word 3 is read at byte 12. The memcpy lets an untyped
// block be read without alignment or aliasing trouble. There is no bounds check, so the caller
// must pass a word that lies inside the block.
f32 blockFloat(const void* block, i32 word) {
    f32 v;
    std::memcpy(&v, static_cast<const u8*>(block) + word * 4, 4);
    return v;
}

i32 blockInt(const void* block, i32 word) {
    i32 v;
    std::memcpy(&v, static_cast<const u8*>(block) + word * 4, 4);
    return v;
}

// Null for a null character and for one that is not a player, so callers test the result instead
// of testing the character first.
PlayerRecord* playerOfChr(const ChrRecord* chr) {
    return chr && chrIsPlayer(chr) ? shotPlayerOfObject(chr->obj.get()) : nullptr;
}

// The common fields of both entry points.
ProjectileRecord* allocFilled(i32 type, u32 extraFlags, i32 damageType, i32 fireSource, ChrRecord* ownerChr,
                              PropRecord* ownerObj, f32 damageScale) {
    // Position, velocity, room and `extra` are not set here. Both callers must fill them before
    // shotSetup, which copies and extends them.
    ProjectileRecord* r = shotAlloc(type);
    r->flags = shotTypeFlags(type) | extraFlags;
    r->weaponId = damageType;
    r->fireSource = fireSource;
    r->ownerChr = ownerChr;
    r->ownerObj = ownerObj;
    // The owning character's own object comes first; the passed object is used only when there is
    // no character or it has no object.
    r->sourceObj = ownerChr && ownerChr->obj ? ownerChr->obj.get() : ownerObj;
    r->damageScale = damageScale;
    return r;
}

u32 muzzleColour(i32 type) {
    f32 light[3];
    shotTypeLightColour(type, light);
    u32 c = 0x80000000u;
    // Each channel is scaled by 60, cut to a whole number and packed with red in the low byte. A
    // light of 1.0 in all three channels gives 0x803C3C3C. A type with no light gives zero colour
    // bits, which shotAddMuzzleLight rejects.
    for (i32 k = 0; k < 3; ++k) c |= (static_cast<u32>(static_cast<i32>(light[k] * 60.0f)) & 0xFF) << (8 * k);
    return c;
}

}  // namespace

// Searches the players on each call by comparing object pointers. Empty player slots are skipped,
// and null means that no player owns the object.
PlayerRecord* shotPlayerOfObject(const PropRecord* object) {
    if (!object) return nullptr;
    for (i32 i = 0; i < playerGetCount(); ++i)
        if (PlayerRecord* p = playerGet(i))
            if (p->chrProp.get() == object) return p;
    return nullptr;
}

// Goes by the firing object and not by ownerChr, and only for shots from a player's gun. Anything
// created with another fire source gives 0, even when a player owns it.
i32 shotFiredByViewPlayer(const ProjectileRecord* r) {
    if (!r || r->fireSource != SHOT_SOURCE_PLAYER_GUN) return 0;
    const PlayerRecord* p = shotPlayerOfObject(r->ownerObj.get());
    return p && p->view ? 1 : 0;
}

// Returns 1 when the burst stands in for the shot, so both entry points then return null without
// allocating. Returns 0 when a real projectile must still be made: for other types, for a shot
// without an owning character, and for the occasional call picked at the end.
i32 shotSprayBurst(i32 type, const Vector3* muzzle, const Vector3* start, const Vector3* direction, f32 speed,
                   ChrRecord* ownerChr, i32 fireSource, i32 sprayArg) {
    if (!isSprayType(type) || !ownerChr) return 0;
    i32 n;
    // The count is 10 for a player's gun, or 1 with sprayArg set. Others get one mark in two calls
    // out of three, and none for type 22 from source 6. Type 40 doubles the result, so a player's
    // plain burst of it makes 20.
    if (fireSource == SHOT_SOURCE_PLAYER_GUN) n = sprayArg ? 1 : 10;
    else if (fireSource == 6 && type == 22) n = 0;
    else n = (randNext() % 3) ? 1 : 0;
    if (type == 40) n *= 2;
    const PlayerRecord* player = playerOfChr(ownerChr);
    // shotCreate passes a null muzzle, so bursts from there never add marks to the player's own
    // view.
    const bool ownView = fireSource == SHOT_SOURCE_PLAYER_GUN && player && player->view && muzzle;
    for (i32 i = 0; i < n; ++i) {
        // The first mark takes the full vector. Later ones scale it by a random fraction, with the
        // constant bringing a 32-bit number down to 0..1, so the burst is spread along its length.
        const f32 f = i == 0 ? 1.0f : static_cast<f32>(randNext() * 2.3283064e-10);
        const f32 life = type == 40 ? 1.2f : 0.7f;
        i32 style = type == 22 ? 4 : type == 40 ? 15 : fireSource == SHOT_SOURCE_ENEMY_GUN ? 2 : markPickFlameType();
        const Vector3 v1 = {f * direction->x * speed * 111.0f, f * direction->y * speed * 111.0f,
                            f * direction->z * speed * 111.0f};
        // The view's marks start at the muzzle and use a shorter vector (72 against 111) than
        // those added for the others, which start at `start`.
        const Vector3 v2 = {f * direction->x * speed * 72.0f, f * direction->y * speed * 72.0f,
                            f * direction->z * speed * 72.0f};
        // Type 22 aimed steeply down puts out fire on the firer itself. A character that is not a
        // player also gets a hit reaction, with itself as attacker and source.
        if (type == 22 && direction->y < -0.45f) {
            fxChrExtinguish(ownerChr);
            chrClearBurn(ownerChr);
            if (!chrIsPlayer(ownerChr) && ownerChr->obj) {
                DamageRecord d;
                // damageInit must come first, since only the fields that matter to the reaction
                // are filled in afterwards.
                damageInit(&d);
                d.attacker = ownerChr->obj.get();
                d.source = ownerChr->obj.get();
                d.shooterChr = ownerChr;
                d.originType = d.projType = 22;
                aiHitReaction(ownerChr->obj.get(), 0, &d);
            }
        }
        markAddChrOthers(style, ownerChr, start, &v1, life);
        if (ownView) markAddChrView(style, ownerChr, muzzle, &v2, life);
    }
    // Only an occasional call makes a real projectile; the divisor is at least 1 so that
    // frames of 0 or more than 10 ticks do not divide by zero.
    i32 divisor = gameTicks > 0 ? 10 / gameTicks : 0;
    if (divisor < 1) divisor = 1;
    // One call in `divisor` returns 0 and so makes a real projectile. At 1 tick per frame the
    // divisor is 10, and at 2 ticks it is 5, which keeps the rate per tick about the same when
    // frames get longer.
    return static_cast<i32>(randNext() % static_cast<u32>(divisor)) == 1 ? 0 : 1;
}

// `start` is the point the shot is traced from and `muzzle` the place it is seen to leave; the
// record keeps both, as origin and pos. A null result may simply mean that a spray burst took its
// place.
ProjectileRecord* shotFire(i32 type, const Vector3* muzzle, const Vector3* start, const Vector3* direction,
                           const void* block, PropRecord* ownerObj, ChrRecord* ownerChr, i32 fireSource,
                           i32 sprayArg, u32 extraFlags, u32 extra) {
    // Without a block the shot gets speed 1, damage type -1 and damage scale 0.
    f32 speed = block ? blockFloat(block, SHOT_BLOCK_SPEED) : 1.0f;
    if (shotSprayBurst(type, muzzle, start, direction, speed, ownerChr, fireSource, sprayArg)) return nullptr;
    ProjectileRecord* r = allocFilled(type, extraFlags, block ? blockInt(block, SHOT_BLOCK_DAMAGE_TYPE) : -1,
                                      fireSource, ownerChr, ownerObj,
                                      block ? blockFloat(block, SHOT_BLOCK_DAMAGE_SCALE) : 0.0f);
    if (ownerObj) shotAddMuzzleLight(ownerObj, muzzleColour(type));
    if (ownerObj) {
        // The room is found by walking from the owner's position, whose room is known, to the
        // start point. The start may already lie in the next room, so the owner's room cannot just
        // be copied.
        const Vector3 from = {ownerObj->position[0], ownerObj->position[1], ownerObj->position[2]};
        const Vector3 d = {start->x - from.x, start->y - from.y, start->z - from.z};
        r->room = bgFindRoomAlongSegment(&from, ownerObj->room, &d, 0);
    } else {
        r->room = SHOT_NO_ROOM;
    }
    r->extra = extra;
    Vector3 dir = *direction;
    if (type == SHOT_TYPE_KNIFE) {
        // The throw strength is the direction's length; a throw weaker than the minimum
        // does not fly backwards.
        const f32 len = std::sqrt(dir.x * dir.x + dir.y * dir.y + dir.z * dir.z);
        // A zero direction stays zero, which avoids the division; its speed also comes out as 0
        // below.
        if (len > 0.0f) dir = {dir.x / len, dir.y / len, dir.z / len};
        // The factor 7.142857 is 1 / 0.14, so a length of 0.195 is 0.14 over the minimum and gives
        // 0.55 times the block's speed.
        f32 s = (len - KNIFE_MIN_THROW) * 7.142857f * speed * 0.55f;
        speed = s > 0.0f ? s : 0.0f;
    }
    r->speed = speed;
    r->vel = {speed * dir.x, speed * dir.y, speed * dir.z};
    r->pos = muzzle ? *muzzle : *start;
    r->origin = *start;
    return shotSetup(r);
}

// Here the caller supplies the room and the damage values, and there is no muzzle: pos and origin
// are the same point. No muzzle light is added either.
ProjectileRecord* shotCreate(i32 type, const Vector3* position, const Vector3* direction, f32 speed,
                             PropRecord* ownerObj, ChrRecord* ownerChr, i32 fireSource, i32 sprayArg, i32 room,
                             u32 extraFlags, i32 damageType, f32 damageScale) {
    if (shotSprayBurst(type, nullptr, position, direction, speed, ownerChr, fireSource, sprayArg)) return nullptr;
    ProjectileRecord* r = allocFilled(type, extraFlags, damageType, fireSource, ownerChr, ownerObj, damageScale);
    r->room = room;
    r->speed = speed;
    r->extra = 0;
    r->vel = {speed * direction->x, speed * direction->y, speed * direction->z};
    r->pos = r->origin = *position;
    return shotSetup(r);
}

// Expects type, flags, owners, pos, origin, vel and speed to be set already. Resets the rest,
// picks the target, then lets shotTypeSetup handle the type; only types it declines reach the
// tracer code below.
ProjectileRecord* shotSetup(ProjectileRecord* r) {
    r->stuckPart = -1;
    r->loopSound = -1;
    r->prevPos = r->pos;
    r->startVel = r->vel;
    r->updated = 0;
    r->strength = 1.0f;
    r->state = 0;
    r->subProp[0] = r->subProp[1] = nullptr;
    r->fromSource = 1;
    r->stuckTo = nullptr;
    r->counter = 0;
    r->target = nullptr;
    r->travelSq = 0.0f;
    r->dir = {0, 0, 0};
    r->onRelease = nullptr;
    if (ChrRecord* chr = r->ownerChr.get()) {
        if (chrIsPlayer(chr)) {
            // When both aim flags are set, mode 1 wins; with neither the mode is 0.
            const i32 mode = (r->flags & SHOT_FLAG_AIM_MODE1) ? 1 : (r->flags & SHOT_FLAG_AIM_MODE2) ? 2 : 0;
            r->target = playerGetAimTarget(playerOfChr(chr), mode);
        } else {
            r->target = chr->target.get();
        }
    }
    r->keepAlive = 1;
    if ((r->flags & SHOT_FLAG_CONTINUOUS) && r->ownerChr) chrSetContinuousShot(r->ownerChr.get(), r);
    // A point far ahead on the flight line, 100 velocity steps from pos. It needs the final
    // velocity, so it cannot move above the callers' set-up.
    r->aimPoint = {r->pos.x + 100.0f * r->vel.x, r->pos.y + 100.0f * r->vel.y, r->pos.z + 100.0f * r->vel.z};
    if (shotTypeSetup(r)) return r;
    if (r->type == 2 || r->type == 4) {
        // One bit per camera, wrapped to 16. Camera 3 gives 0x0008, which leaves 0xFFF7 for the
        // others.
        const u32 m = currentCamera ? 1u << (currentCamera->index & 15) : 1u;
        if (shotFiredByViewPlayer(r)) {
            const u32 others = ~m & 0xFFFF;
            // The firing player's camera sees the streak leave pos, the gun's muzzle, while the
            // other cameras see it leave origin. The two masks never overlap, so no camera draws
            // both.
            r->fx[0] = fxObjCreateType12(&r->fx[0], 0, &r->pos, &r->vel, m);
            r->fx[1] = fxObjCreateType12(&r->fx[1], 0, &r->origin, &r->vel, others);
            r->fx[2] = fxObjCreateType14(&r->fx[2], TRACER_STREAK_PRESET, 0, &r->pos, &r->vel, m);
            r->fx[3] = fxObjCreateType14(&r->fx[3], TRACER_STREAK_PRESET, 0, &r->origin, &r->vel, others);
            fxObjSetRate(r->fx[2].get(), r->speed);
            fxObjSetRate(r->fx[3].get(), r->speed);
        } else {
            r->fx[0] = fxObjCreateType12(&r->fx[0], 0, &r->pos, &r->vel, 0xFFFF);
            r->fx[2] = fxObjCreateType14(&r->fx[2], TRACER_STREAK_PRESET, 0, &r->pos, &r->vel, 0xFFFF);
            fxObjSetRate(r->fx[2].get(), r->speed);
        }
        return r;
    }
    // These two types need no effect objects, so the record is ready as it stands.
    if (r->type == 3 || r->type == 5) return r;
    return nullptr;
}
