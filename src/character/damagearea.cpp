// Explosions: area damage in waves of five steps, six ticks apart.
#include "character/chrrecord.h"
#include "character/damageint.h"

#include "bg/bg.h"
#include "core/maths.h"
#include "core/rand.h"
#include "core/time.h"
#include "fx/fxglassblast.h"
#include "model/obhit.h"
#include "props/destructible.h"
#include "props/prop.h"
#include "weapon/shotexplode.h"

#include <cmath>
#include <cstring>

namespace {

constexpr i32 STEP_TICKS = 6;
constexpr i32 STEPS_PER_WAVE = 5;
constexpr i32 DETONATE_TICK = 9;
constexpr f32 DETONATE_RADIUS = 4.5f;
constexpr f32 CHR_AIM_HEIGHT = 1.5f;
constexpr f32 CHR_REACH = 0.66f;
constexpr f32 SHIELD_RAY = 0.95f;
// The shielding ray excludes every object type but the rooms' own geometry (2) and doors (4).
constexpr i32 SHIELD_EXCLUDE_TYPES = -7;
constexpr f32 PLAYER_SHARE = 0.25f;
constexpr u32 BEHAVIOUR_NOT_HURT = (1u << 2) | (1u << 7);  // dead, or dying silently
constexpr f32 WAVE_POWER[3] = {1.0f, 0.15f, 0.05f};

// Props listed in several rooms are hurt once per step; a full list refuses the prop.
PropRecord* s_hit[DAMAGE_AREA_HIT_LIST];
i32 s_hitCount;

bool alreadyHit(PropRecord* p) {
    for (i32 i = 0; i < s_hitCount; ++i)
        if (s_hit[i] == p) return true;
    if (s_hitCount >= DAMAGE_AREA_HIT_LIST) return true;
    s_hit[s_hitCount++] = p;
    return false;
}

// An object other than a character: motionless ones on the step of their level id (the
// remainder of its division by the steps of a wave: a negative id only on step 0), moving ones
// on step 1. The remainder is tested as the divisibility of id - sub, without a division.
inline bool propTakesPart(const PropRecord* p, i32 sub) {
    if (p->flags & PROP_FLAG_FREE) return false;
    if (p->motion) return sub == 1;
    const i32 id = p->levelId;
    return (id >= 0 || sub == 0) && (id - sub) % STEPS_PER_WAVE == 0 && p->room != PROP_ROOM_ALL;
}

bool takesPart(const PropRecord* p, i32 sub) {
    if (p->type != PROP_TYPE_CHR) return propTakesPart(p, sub);
    if (p->flags & PROP_FLAG_FREE) return false;
    const ChrRecord* c = chrRecordOf(p);
    if (!c || sub != 0) return false;
    return (c->behaviour[0] | c->behaviour[1]) != 0 && !(c->behaviour[0] & BEHAVIOUR_NOT_HURT);
}

// The rooms an explosion's box meets: the same box at every step of the explosion, and the
// rooms' boxes and tree stay as loaded, so the last few answers are kept with the box (bit for
// bit) and the level load they were read from.
constexpr i32 REACH_KEPT = 4;
struct KeptRooms {
    u32 serial;
    i32 roomCount;
    u32 box[6];
    i32 n;  // -1: nothing kept
    i32 rooms[DAMAGE_AREA_ROOMS];
};
KeptRooms s_keptRooms[REACH_KEPT] = {{0, 0, {}, -1, {}}, {0, 0, {}, -1, {}}, {0, 0, {}, -1, {}}, {0, 0, {}, -1, {}}};
i32 s_keptNext;

i32 roomsInReach(const f32 box[6], i32* out) {
    const u32 serial = bgLoadSerial();
    const i32 roomCount = bgRoomCount();
    u32 key[6];
    std::memcpy(key, box, sizeof key);
    for (const KeptRooms& k : s_keptRooms) {
        if (k.n < 0 || k.serial != serial || k.roomCount != roomCount || std::memcmp(k.box, key, sizeof key) != 0) continue;
        std::memcpy(out, k.rooms, sizeof(i32) * static_cast<size_t>(k.n));
        return k.n;
    }
    i32 n = bgQueryRoomsInBox(0, box, out, DAMAGE_AREA_ROOMS);
    if (n < 0) n = 0;
    if (n > DAMAGE_AREA_ROOMS) n = DAMAGE_AREA_ROOMS;
    KeptRooms& k = s_keptRooms[s_keptNext];
    s_keptNext = (s_keptNext + 1) % REACH_KEPT;
    k.serial = serial;
    k.roomCount = roomCount;
    std::memcpy(k.box, key, sizeof key);
    k.n = n;
    std::memcpy(k.rooms, out, sizeof(i32) * static_cast<size_t>(n));
    return n;
}

// A wall or a door between the aim point and the centre shields the object: whichever is
// met first will do, and the shot code's last hit stays its own.
bool shielded(const PropRecord* p, const Vector3& aim, const Vector3& centre) {
    const Vector3 delta = damageScale(damageSub(centre, aim), SHIELD_RAY);
    return bgRayMeetsObjects(p->room, &aim, &delta, SHIELD_EXCLUDE_TYPES, 0);
}

// Where the blast aims at an object and how far off it lies, when it lies within reach; false
// without a model for an object other than a character (the blast finds no side of it to hit).
// Most of an explosion's objects end here, before the record and the ray of hurt().
inline bool blastReaches(const PropRecord* p, const DamageRecord* ex, const Vector3& centre, Vector3* aim, f32* d) {
    const bool chr = p->type == PROP_TYPE_CHR;
    if (!chr && !p->model) return false;
    *aim = chr ? Vector3{p->position[0], p->position[1] + CHR_AIM_HEIGHT, p->position[2]}
               : Vector3{p->position[0] + p->centreOffset[0], p->position[1] + p->centreOffset[1],
                         p->position[2] + p->centreOffset[2]};
    const f32 reach = chr ? ex->distance * CHR_REACH : ex->distance;
    const Vector3 off = damageSub(*aim, centre);
    *d = std::sqrt(off.x * off.x + off.y * off.y + off.z * off.z);
    return *d < reach;
}

// An object blastReaches() answered for, at aim and d from the centre.
void hurt(PropRecord* p, const DamageRecord* ex, const Vector3& centre, const Vector3& aim, f32 d, f32 power,
          u32 waveFlag) {
    const bool chr = p->type == PROP_TYPE_CHR;
    const f32 reach = chr ? ex->distance * CHR_REACH : ex->distance;
    const Vector3 off = damageSub(aim, centre);
    if (shielded(p, aim, centre)) return;
    f32 q = d / reach;
    if (q < 0.0f) q = 0.0f;
    // Some props' models carry glass the blast reaches as well.
    if (!chr && (destructFlagsOf(p) & DESTRUCT_BURNING_DEBRIS)) fxGlassBlast(p, ex, power, nullptr);
    // The record points at these through its 32-bit words; it lives for this call only.
    static Vector3 s_hitPos, s_hitNormal, s_push;
    const f32 inv = d > 0.0f ? 1.0f / d : 100000.0f;
    s_push = damageScale(off, inv);
    DamageRecord rec;
    damageInit(&rec);
    rec.victim = p;
    if (chr) {
        s_hitPos = centre;
    } else {
        if (!p->model) return;
        const Vector3 ray = damageSub(aim, centre);
        if (!obRayHitModel(p->model.get(), &centre, &ray, 0, &s_hitPos, &s_hitNormal, 0)) return;
        rec.hitNormal = &s_hitNormal;
    }
    rec.hitPos = &s_hitPos;
    rec.attacker = ex->attacker;
    rec.source = ex->source;
    rec.originType = ex->originType;
    rec.projType = ex->projType;
    rec.amount = (1.0f - q * q) * power;
    if (damageIsPlayerChr(p)) rec.amount *= PLAYER_SHARE;
    rec.push = &s_push;
    rec.centreDistance = d;
    rec.flags = waveFlag;
    damageApply(&rec);
}

}  // namespace

void damageArea(i32* step, const DamageRecord* ex, f32 age) {
    if (!step || !ex || !ex->hitPos) return;
    const Vector3 centre = *ex->hitPos;
    const i32 t = static_cast<i32>(age * 60.0f);
    if (t > DETONATE_TICK - 1 && t < gameTicks + DETONATE_TICK)
        shotDetonateNearby(&centre, DETONATE_RADIUS, ex->attacker.get());
    if (t < *step * STEP_TICKS) return;
    const bool firstStep = *step == 0;
    const i32 wave = *step / STEPS_PER_WAVE, sub = *step % STEPS_PER_WAVE;
    ++*step;
    s_hitCount = 0;
    f32 power = wave < 3 ? ex->power * WAVE_POWER[wave] : 0.0f;
    const u32 waveFlag = wave == 0 ? DAMAGE_FLAG_FIRST_WAVE : 0;
    power *= 0.8f + 0.2f * damageRandom();
    if (power <= 0.0f) return;
    const f32 r = ex->distance;
    const f32 box[6] = {centre.x - r, centre.y - r, centre.z - r, centre.x + r, centre.y + r, centre.z + r};
    i32 rooms[DAMAGE_AREA_ROOMS + 1];
    i32 n = roomsInReach(box, rooms);
    // The rooms' own glass takes the blast once.
    if (firstStep)
        for (i32 i = 0; i < n; ++i)
            if (PropRecord* roomObject = bgRoomGetProp(rooms[i])) fxGlassBlast(roomObject, ex, power, box);
    rooms[n++] = PROP_ROOM_ALL;
    const bool severalRooms = n > 2;
    // Characters are hurt once each, from the active list: the collision room lists carry
    // only the objects that rays and walls test.
    if (sub == 0) {
        // The rooms met as a set, for one look-up per character.
        u32 met[(PROP_ROOM_ALL + 32) / 32] = {};
        for (i32 k = 0; k < n; ++k)
            if (rooms[k] >= 0 && rooms[k] <= PROP_ROOM_ALL) met[rooms[k] >> 5] |= 1u << (rooms[k] & 31);
        for (i32 i = 0; i < aiActiveCount(); ++i) {
            ChrRecord* c = aiActiveAt(i);
            PropRecord* p = c ? c->obj.get() : nullptr;
            if (!p || !takesPart(p, sub)) continue;
            const i32 room = p->room;
            bool inBox = false;
            if (room >= 0 && room <= PROP_ROOM_ALL) inBox = met[room >> 5] >> (room & 31) & 1;
            else
                for (i32 k = 0; k < n && !inBox; ++k) inBox = room == rooms[k];
            Vector3 aim;
            f32 d;
            if (inBox && blastReaches(p, ex, centre, &aim, &d)) hurt(p, ex, centre, aim, d, power, waveFlag);
        }
    }
    for (i32 i = 0; i < n; ++i) {
        i32 count = 0;
        PropRecord* const* list = propCollisionList(rooms[i], &count);
        for (i32 k = 0; list && k < count; ++k) {
            PropRecord* p = list[k];
            if (!p || p->type == PROP_TYPE_CHR || !propTakesPart(p, sub)) continue;
            if (severalRooms && p->roomCount > 1 && alreadyHit(p)) continue;
            Vector3 aim;
            f32 d;
            if (blastReaches(p, ex, centre, &aim, &d)) hurt(p, ex, centre, aim, d, power, waveFlag);
        }
    }
}

i32 damageAreaRoomsForTests(const f32 box[6], i32* out) { return roomsInReach(box, out); }
