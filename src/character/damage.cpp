// Damage records, the damage table and the way every hurt reaches its victim.
#include "character/damage.h"

#include "character/chrrecord.h"
#include "character/damageint.h"
#include "core/time.h"
#include "game/game.h"
#include "props/prop.h"

#include <cmath>
#include <cstring>

namespace {
// Turns a hit into an amount of damage and delivers it to the victim. A caller prepares a record
// with damageInit, may copy a shot into it with damageFromShot, and ends in damageApply, directly
// or through damageApplyWithFalloff, which first works out the amount from the table. Characters
// go on to damageChr; other objects go to their own handler or simply lose health. The recorder
// kept here is shared state that sees each hit damageApply accepts.
DamageRecordFn s_recorder;
}

// Health of a character is about 1.0, so 20 kills.
const DamageTable g_damageTable = {{
    {1, 0.12f, 0.12f, 0.12f, 0.1f, 0.1f, 0.1f, 0.4f, 0.3f, 0.4f, 0.1f},
    {1, 0.15f, 0.15f, 0.15f, 0.2f, 0.2f, 0.2f, 0.4f, 0.3f, 0.4f, 0.1f},
    {1, 0.18f, 0.18f, 0.18f, 5, 5, 5, 0.4f, 0.3f, 0.4f, 0.1f},
    {1, 0.1f, 0.02f, 0.01f, 20, 0.35f, 0.2f, 0.5f, 0.6f, 0.5f, 0.1f},
    {1, 0.01f, 0.01f, 0.01f, 20, 0.3f, 0.2f, 0.4f, 0.3f, 0.4f, 0.1f},
    {1, 0.05f, 0.05f, 0.05f, 20, 0.3f, 0.1f, 0.5f, 0.3f, 0.5f, 0.1f},
    {1, 0.5f, 0.5f, 0.5f, 20, 1.2f, 0.6f, 0.5f, 1.2f, 0.5f, 0.1f},
    {1, 0.5f, 0.5f, 0.5f, 1.3f, 0.7f, 0.5f, 0.1f, 1.2f, 0.1f, 0.15f},
    {1, 0.1f, 0.02f, 0.01f, 20, 0.2f, 0.08f, 0.4f, 0.3f, 0.6f, 0.1f},
    {1, 0.1f, 0.02f, 0.01f, 20, 0.08f, 0.04f, 0.4f, 0.3f, 0.4f, 0.1f},
    {1, 0.1f, 0.02f, 0.01f, 20, 0.35f, 0.25f, 0.4f, 0.3f, 0.4f, 0.1f},
    {1, 0.01f, 0.01f, 0.01f, 20, 0.15f, 0.1f, 0.5f, 0.7f, 0.5f, 0.1f},
    {0.875f, 0.12f, 0.12f, 0.12f, 1, 0.4f, 0.2f, 1, 1, 1, 0.2f},
    {0.875f, 0.12f, 0.12f, 0.12f, 1, 0.4f, 0.2f, 1, 1, 1, 0.2f},
    {1, 0.1f, 0.02f, 0.01f, 20, 0.08f, 0.04f, 0.4f, 0.3f, 0.4f, 0.1f},
    {1, 0.1f, 0.02f, 0.01f, 20, 0.25f, 0.1f, 0.4f, 0.3f, 0.4f, 0.1f},
    {1, 0.1f, 0.02f, 0.01f, 20, 0.35f, 0.25f, 0.4f, 0.3f, 0.4f, 0.1f},
    {1, 0.1f, 0.02f, 0.01f, 20, 0.2f, 0.08f, 0.4f, 0.3f, 0.4f, 0.1f},
    {1, 0.000001f, 0.00001f, 0.00001f, 20, 0.3f, 0.2f, 0.4f, 0.3f, 0.4f, 0.1f},
    {1, 0.75f, 0.75f, 0.75f, 1.6f, 0.9f, 0.75f, 0.4f, 0.4f, 0.4f, 0.1f},
    {1, 0, 0, 0, 0, 0, 0, 0.1f, 0.1f, 0.1f, 0},
    {1, 0, 0, 0, 0, 0, 0, 0.1f, 0.1f, 0.1f, 0},
    {1, 0.5f, 0.5f, 0.5f, 1.3f, 0.7f, 0.5f, 0.1f, 1.2f, 0.1f, 0.15f},
}};

// In this file mode 1 zeroes only the character amounts; the object, impact and column 7 lookups
// do not read it.
i32 g_damageMode;
i32 g_damageInvulnerable;
i32 g_damageInvulnerableOverride;

i32 damageZoneClass(i32 zone) {
    if (zone == 3 || zone == 4 || zone == 21 || zone == 22) return 0;
    if (zone >= 13 && zone <= 18) return 2;
    return 1;
}

i32 damageHitLocationClass(i32 zone) {
    // The size fits because there are 23 zones as well as 23 damage types. A larger DAMAGE_TYPES
    // would also let new zone codes through here, with class 0.
    static const u8 CLASS[DAMAGE_TYPES] = {7, 7, 1, 4, 4, 3, 3, 3, 3, 2, 2, 2, 2, 1, 6, 6, 1, 5, 5, 1, 7, 4, 4};
    return zone >= 0 && zone < DAMAGE_TYPES ? CLASS[zone] : 1;
}

bool damageIsStory() { return g_gameSetupCurrent.gameMode == 2; }
bool damageIsPlayerChr(const PropRecord* prop) {
    const ChrRecord* c = chrRecordOf(prop);
    return c && chrIsPlayer(c);
}

void damageInit(DamageRecord* record) {
    if (!record) return;
    std::memset(record, 0, sizeof *record);
    // These four need -1 after the clearing because 0 is a real value for them: projectile type 0
    // is a punch and damage type 0 is the table's first row.
    record->originType = -1;
    record->projType = -1;
    record->damageType = -1;
    record->hitZone = -1;
    record->cry = 1;
}

// Fills only the shot's part of the record, so damageInit has to come first, and the victim and
// hit position remain the caller's to set.
void damageFromShot(DamageRecord* record, const DamageShot* shot) {
    if (!record || !shot) return;
    record->attacker = record->source = shot->owner;
    record->shooterRef = shot->shooterRef;
    record->shooterChr = shot->shooterChr;
    record->originType = record->projType = shot->projType;
    record->damageType = shot->damageType;
    record->shotKind = shot->kind;
    // The falloff takes the real distance travelled.
    record->distance = shot->travelSq > 0.0f ? std::sqrt(shot->travelSq) : 0.0f;
}

void damageApply(DamageRecord* record) {
    PropRecord* victim = record ? record->victim.get() : nullptr;
    // With no ticks elapsed the hit is dropped, not kept for a later frame.
    if (!victim || gameTicks == 0 || (victim->flags & PROP_FLAG_FREE)) return;
    if (!(victim->flags & 0x10) && !(record->flags & DAMAGE_FLAG_ANY_OBJECT)) return;
    // Runs after the refusals and before any health changes, so the recorder still sees the victim
    // as it was.
    if (s_recorder) s_recorder(record, 0);
    victim->frameFlags |= DAMAGE_FRAME_HIT;
    if (victim->type == PROP_TYPE_CHR) {
        damageChr(record);
        return;
    }
    // Object health may go below 0: their handlers read how far.
    if (victim->damageHandler && record->hitPos) victim->damageHandler(record);
    else victim->health -= record->amount;
}

// Overwrites any amount the caller had set. Damage type -1 leaves it at 0.
void damageApplyWithFalloff(DamageRecord* record) {
    if (!record) return;
    record->amount = 0.0f;
    if (record->damageType != -1) {
        PropRecord* v = record->victim.get();
        record->amount = v && v->type == PROP_TYPE_CHR
                             ? damageGetAmountChr(v, record->damageType, record->projType, record->distance, record)
                             : damageGetAmountProp(record->damageType, record->projType, record->distance);
    }
    // Applied even at amount 0, so the recorder, the hit frame flag and the handlers still run.
    damageApply(record);
}

namespace {
// Types outside the table do no damage.
f32 column(i32 type, i32 col) {
    if (type < 0 || type >= DAMAGE_TYPES || col < 0 || col >= DAMAGE_COLUMNS) return 0.0f;
    return g_damageTable.row[type][col];
}
}  // namespace

f32 damageFalloff(i32 type, i32 projType, f32 distance) {
    if (projType == DAMAGE_PROJ_EXPLOSION) return 1.0f;
    const f32 base = column(type, DAMAGE_COL_FALLOFF);
    if (base == 1.0f || distance <= 0.0f) return 1.0f;
    return std::pow(base, std::sqrt(distance));
}

// Unlike damageGetAmountChr this also works outside story games. zoneClass must be 0 to 2, as 3
// would run a player into the other characters' columns.
f32 damageGetAmount(const PropRecord* victim, i32 type, i32 projType, f32 distance, i32 zoneClass) {
    if (g_damageMode == 1 || type < 0 || type >= DAMAGE_TYPES) return 0.0f;
    const i32 base = damageIsPlayerChr(victim) ? DAMAGE_COL_PLAYER : DAMAGE_COL_CHR;
    return damageFalloff(type, projType, distance) * column(type, base + zoneClass);
}

f32 damageGetAmountChr(const PropRecord* victim, i32 type, i32 projType, f32 distance, const DamageRecord* record) {
    if (g_damageMode == 1 || !damageIsStory() || type < 0 || type >= DAMAGE_TYPES) return 0.0f;
    const f32 falloff = damageFalloff(type, projType, distance);
    i32 cls = 1;
    // Without a projectile type the hit counts as a body hit, whatever zone the record names.
    if (projType != -1) {
        i32 zone = record ? record->hitZone : -1;
        if (zone == -1) zone = damageZoneOfLastHit(victim);
        cls = damageZoneClass(zone);
    }
    if (damageIsPlayerChr(victim)) return falloff * column(type, DAMAGE_COL_PLAYER + cls);
    const ChrRecord* c = chrRecordOf(victim);
    // This flag makes every zone count as the body: a type 3 head hit takes 0.35 before falloff
    // instead of 20. Players are answered above and never get here.
    if (c && (c->flags1 & DAMAGE_CHR_BODY_ZONE)) return falloff * column(type, DAMAGE_COL_CHR + 1);
    return falloff * column(type, DAMAGE_COL_CHR + cls);
}

f32 damageGetAmountProp(i32 type, i32 projType, f32 distance) {
    return damageFalloff(type, projType, distance) * column(type, DAMAGE_COL_OBJECT);
}
f32 damageGetImpactStrength(i32 type, i32 projType, f32 distance) {
    return damageFalloff(type, projType, distance) * column(type, DAMAGE_COL_IMPACT);
}
f32 damageGetAmountCol7(i32 type, i32 projType, f32 distance) {
    return damageFalloff(type, projType, distance) * column(type, DAMAGE_COL_FACTOR7);
}

void damageSetRecorderForTests(DamageRecordFn fn) { s_recorder = fn; }
DamageRecordFn damageRecorder() { return s_recorder; }
