// Type set-ups of new projectiles, the AI alerts that impacts and explosions post, and the
// special impact reactions.
#include "weapon/shot.h"

#include <cmath>

#include "character/chrrecord.h"
#include "enemy/eventpost.h"
#include "fx/fxobj.h"
#include "player/player.h"
#include "player/playershot.h"
#include "props/pickupshotlink.h"
#include "props/prop.h"
#include "props/watcherarmed.h"

namespace {

constexpr f32 RAD_TO_DEG = 57.29578f;
constexpr u32 PROP_TYPE_WATCHER = 512;
constexpr u32 PROP_TYPE_CHARACTER_BIT = 8;
constexpr u32 CHR_FLAG_SHIELDED = 0x1000;  // of the third flag word
constexpr u32 EVENT_KIND_IMPACT = 0x2000;
constexpr u32 EVENT_KIND_EXPLOSION = 8;
constexpr u32 EVENT_KIND_SPECIAL = 2;

// Damage radius of each explosion kind.
constexpr f32 EXPLOSION_RADIUS[26] = {5.4f, 3.5f, 3.75f, 4.7f, 10, 2.2f, 6, 3, 6, 2.5f, 6, 0, 0,
                                      0,    6,    6,     10,   10, 10,   0, 6, 0, 6, 1,    0, 0};

}  // namespace

// Kinds outside 0 to 25 get radius 0, the same as the table's zero entries, so a caller can pass a
// kind it has not checked.
f32 shotExplosionKindRadius(i32 kind) { return kind >= 0 && kind < 26 ? EXPLOSION_RADIUS[kind] : 0.0f; }

// Returns 1 when the type had a set-up of its own and 0 otherwise.
i32 shotTypeSetup(ProjectileRecord* r) {
    switch (r->type) {
    case SHOT_TYPE_KNIFE:
        shotSetupStickyDevice(r);
        return 1;
    case 48:
    case 50:
        r->fx[2] = fxObjCreateType14(&r->fx[2], 8, 0, &r->pos, &r->vel, 0xFFFF);
        fxObjSetRate(r->fx[2].get(), 2.0f);
        return 1;
    case 52:
    case 53:
    case 54:
        r->target = playerGetActivePowerTarget();
        return 1;
    default:
        return 0;
    }
}

// Speed and velocity are scaled by the same factor so that they stay in step. The factor comes
// from the current player's character, not from the record's owner, and is 1 when there is none.
void shotSetupStickyDevice(ProjectileRecord* r) {
    const PlayerRecord* p = currentPlayer;
    const ChrRecord* chr = p && p->chrProp ? chrRecordOf(p->chrProp.get()) : nullptr;
    const f32 f = chr ? chr->carryScale : 1.0f;
    r->speed *= f;
    r->vel = {r->vel.x * f, r->vel.y * f, r->vel.z * f};
    r->spin[0] = 0.0f;
    r->work[0] = 0.0f;
    PropRecord* prop = pickupCreate(1, 64, 13, &r->origin, 30, 12, 1, 0, 0, 0);
    r->attachedProp = prop;
    // Without a pickup the record keeps its scaled flight and has no attached prop; the angles and
    // the link below need one.
    if (!prop) return;
    const Vector3& v = r->vel;
    // Points the prop along the flight, in degrees: velocity (3, 4, 0) gives pitch 53.13 and yaw2
    // -90.
    prop->pitch = std::atan2(v.y, std::sqrt(v.x * v.x + v.z * v.z)) * RAD_TO_DEG;
    prop->yaw2 = -std::atan2(v.z, v.x) * RAD_TO_DEG - 90.0f;
    prop->roll = 0.0f;
    prop->rotationMode = 2;
    prop->flags |= 0x40000000u | 0x20000u;
    pickupShotLinkSet(prop, r);
}

void shotImpactAlert(ProjectileRecord* r, u32 typeBit, const Vector3* point, f32 radius) {
    if (!r || !point || typeBit == PROP_TYPE_CHARACTER_BIT) return;
    const PropRecord* owner = r->ownerObj.get();
    const bool armedWatcher = owner && (owner->type & PROP_TYPE_WATCHER) && watcherIsArmed(owner);
    if (r->fireSource != SHOT_SOURCE_PLAYER_GUN && !armedWatcher) return;
    // The handle of the new event is needed to attach the type and the owner; an impact without an
    // owner passes 0.
    const u32 h = eventPost(static_cast<u32>(-1), point, -1, EVENT_KIND_IMPACT, radius, 0.3f);
    eventSetSource(h, r->type, owner ? owner->handle : 0);
}

void shotExplosionAlert(ProjectileRecord* r) {
    if (!r) return;
    // Kind 1 has radius 3.5, so its alert carries 52.5; a kind with radius 0 still posts an event,
    // with radius 0.
    eventPost(static_cast<u32>(-1), &r->pos, -1, EVENT_KIND_EXPLOSION, 15.0f * shotExplosionKindRadius(r->kind),
              0.3f);
}

i32 shotImpactSpecial(i32 type, PropRecord* object, const Vector3* point, const Vector3* direction) {
    if (!object || !point) return 0;
    const ChrRecord* chr = chrRecordOf(object);
    // The shield is tested before the type, so a type 43 hit on a shielded character shows this
    // one effect and posts no event.
    if (chr && (chr->flags3 & CHR_FLAG_SHIELDED)) {
        fxObjCreateType25(nullptr, 44, 0, point, direction);
        return 1;
    }
    if (type != 43) return 0;
    const Vector3 d = direction ? *direction : Vector3{0, 0, 0};
    const Vector3 q = {point->x + 0.1f * d.x, point->y + 0.1f * d.y, point->z + 0.1f * d.z};
    const f32 delays[4] = {0.0f, 0.3f, 1.0f, 1.3f};
    for (f32 delay : delays) {
        FxObject* o = fxObjCreateType25(nullptr, 117, 0x80000, &q, direction);
        // The first of the four effects has delay 0 and is left to start as created.
        if (o && delay > 0.0f) fxObjSetStartDelay(o, delay);
    }
    eventPost(static_cast<u32>(-1), point, -1, EVENT_KIND_SPECIAL, 10.0f, 0.3f);
    return 1;
}
