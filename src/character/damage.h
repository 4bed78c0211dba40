// Damage: the one record every hurt is described by, the damage table, character damage with
// its cries and death, and explosions that hurt what is around them in waves.
#pragma once
#include "core/types.h"

struct ChrRecord;
struct PropRecord;
struct Vector3;

// ---- The record -------------------------------------------------------------------------------
// One hit: 92 bytes (23 words), filled on the caller's stack after damageInit.
struct DamageRecord {
    Ptr32<PropRecord> victim;          // word 0
    Ptr32<PropRecord> attacker;        // word 1: credited with the hit
    Ptr32<PropRecord> source;          // word 2: dealt it; its animation picks the punch sound
    u32 shooterRef;                    // word 3: copied from a shot
    Ptr32<ChrRecord> shooterChr;       // word 4: copied from a shot
    i32 originType;                    // word 5: projectile type that started the hit, -1 none
    i32 projType;                      // word 6: projectile type of the hit, -1 none, 23 explosion
    f32 amount;                        // word 7: health units (a character has about 1.0)
    i32 damageType;                    // word 8: row of the damage table, -1 none
    Ptr32<Vector3> hitPos;             // word 9
    Ptr32<Vector3> hitNormal;          // word 10
    Ptr32<Vector3> push;               // word 11: push direction for the victim
    u32 word12;
    f32 centreDistance;                // word 13: from an explosion's centre
    u32 shotKind;                      // word 14
    u32 flags;                         // word 15: DAMAGE_FLAG_*
    i32 hitZone;                       // word 16: body zone 0..22; -1 the last ray-hit part's
    i32 hitClass;                      // word 17: hit location class 1..7, computed
    f32 effectA, effectB;              // words 18, 19: for the victim's effect record
    f32 distance;                      // word 20: the shot's travel; an explosion's radius
    f32 power;                         // word 21: an explosion's power
    u32 cry;                           // word 22: 0 suppresses the death cry
};
static_assert(sizeof(DamageRecord) == 92);
static_assert(offsetof(DamageRecord, originType) == 5 * 4);
static_assert(offsetof(DamageRecord, projType) == 6 * 4);
static_assert(offsetof(DamageRecord, amount) == 7 * 4);
static_assert(offsetof(DamageRecord, damageType) == 8 * 4);
static_assert(offsetof(DamageRecord, hitPos) == 9 * 4);
static_assert(offsetof(DamageRecord, hitNormal) == 10 * 4);
static_assert(offsetof(DamageRecord, push) == 11 * 4);
static_assert(offsetof(DamageRecord, hitZone) == 16 * 4);
static_assert(offsetof(DamageRecord, hitClass) == 17 * 4);
static_assert(offsetof(DamageRecord, distance) == 20 * 4);
static_assert(offsetof(DamageRecord, cry) == 22 * 4);

constexpr u32 DAMAGE_FLAG_FIRST_WAVE = 0x1;      // the first wave of an explosion
constexpr u32 DAMAGE_FLAG_ANY_OBJECT = 0x2;      // hurts objects without the damageable flag

// Projectile types with rules of their own.
constexpr i32 DAMAGE_PROJ_NONE = -1;
constexpr i32 DAMAGE_PROJ_PUNCH = 0;             // 0 and 1 leave a hit effect
constexpr i32 DAMAGE_PROJ_BLOW = 1;
constexpr i32 DAMAGE_PROJ_AI_FULL = 21;          // AI on AI at full strength
constexpr i32 DAMAGE_PROJ_EXTINGUISH = 22;
constexpr i32 DAMAGE_PROJ_EXPLOSION = 23;
constexpr i32 DAMAGE_PROJ_26 = 26;               // the body damage flags' second pair
constexpr i32 DAMAGE_PROJ_38 = 38;               // raises the character effect
constexpr i32 DAMAGE_PROJ_PSI_48 = 48;
constexpr i32 DAMAGE_PROJ_GAS = 49;              // silent, keeps the hit clock
constexpr i32 DAMAGE_PROJ_PSI_50 = 50;
constexpr i32 DAMAGE_TYPE_IMPACT = 19;           // a moving body's impact

// ---- The damage table ---------------------------------------------------------------------------
// 23 damage types by 11 columns: 0 falloff base; 1-3 players by zone class (head, body, limbs);
// 4-6 other characters likewise; 7 a further factor; 8 impact strength of a shot; 9 objects;
// 10 push and camera shake of players.
constexpr i32 DAMAGE_TYPES = 23;
constexpr i32 DAMAGE_COLUMNS = 11;
constexpr i32 DAMAGE_COL_FALLOFF = 0;
constexpr i32 DAMAGE_COL_PLAYER = 1;
constexpr i32 DAMAGE_COL_CHR = 4;
constexpr i32 DAMAGE_COL_FACTOR7 = 7;
constexpr i32 DAMAGE_COL_IMPACT = 8;
constexpr i32 DAMAGE_COL_OBJECT = 9;
constexpr i32 DAMAGE_COL_PUSH = 10;
struct DamageTable {
    f32 row[DAMAGE_TYPES][DAMAGE_COLUMNS];
};
extern const DamageTable g_damageTable;

i32 damageZoneClass(i32 zone);        // 0 head (3, 4, 21, 22), 2 limbs (13-18), else 1
i32 damageHitLocationClass(i32 zone); // 1..7; codes outside 0..22 count as code 2

// ---- Records and application ----------------------------------------------------------------------
void damageInit(DamageRecord* record);
void damageApply(DamageRecord* record);
void damageApplyWithFalloff(DamageRecord* record);
struct ProjectileRecord;
// The shot's owner, type, damage type, kind and distance travelled (the shots keep it squared).
void damageFromShot(DamageRecord* record, const ProjectileRecord* shot);

f32 damageFalloff(i32 type, i32 projType, f32 distance);
f32 damageGetAmount(const PropRecord* victim, i32 type, i32 projType, f32 distance, i32 zoneClass);
f32 damageGetAmountChr(const PropRecord* victim, i32 type, i32 projType, f32 distance, const DamageRecord* record);
f32 damageGetAmountProp(i32 type, i32 projType, f32 distance);
f32 damageGetImpactStrength(i32 type, i32 projType, f32 distance);
f32 damageGetAmountCol7(i32 type, i32 projType, f32 distance);

// ---- Characters ---------------------------------------------------------------------------------------
void damageChr(DamageRecord* record);
void damageChrStory(DamageRecord* record);
void damageChrDefault(DamageRecord* record);
void damageClassifyHit(DamageRecord* record);
void damageHitEffect(DamageRecord* record);
void damagePlayerHurt(DamageRecord* record);
void damagePlayerFlash(DamageRecord* record);
void damageCry(DamageRecord* record, i32 dead);
void damageDie(DamageRecord* record, u32 withCry);
void damageKill(PropRecord* object, u32 withCry);
bool damageInBox(const DamageRecord* record);

// Character damage handlers offered to propSetDamageHandler.
void damageFilterExplosiveOnly(void* record);
void damageFilterExplosiveOrFlagged(void* record);
void damageFilterResistant(void* record);
void damageFilterFlaggedImmune(void* record);
void damageFilterFlaggedResistant(void* record);
void damageFilterImmune(void* record);
void damageFilterFixed(void* record);

f32 damagePlayerMaxHealth();
f32 damageChrMaxHealth(const PropRecord* chrProp);
f32 damagePlayerSkillValue();
f32 damageChrSkillValue();

// The damage state a character carries between hits, one per record slot.
struct DamageChrState {
    u32 handle;                        // the character the state belongs to
    f32 shield;
    f32 lastDamage;
    u32 hitTick;                       // the level clock (gameLevelTicks) at the last hit
    i32 hitCount;                      // consecutive hits
    i32 lastHitKind;
    i32 lastCryTick;
    i32 toughness;
    i32 state98;                       // 1 changes the corpse rules
};
DamageChrState* damageChrState(const PropRecord* chrProp);  // null for a non-character
// Seconds since the character's last hit (since the level start before any hit).
f32 damageChrSecondsSinceHit(const DamageChrState* s);
void damageChrStateReset();                                 // the level's records cleared

// The skill factors that scale what players take and deal in story games.
constexpr i32 DAMAGE_SKILL_TAKEN = 0;
constexpr i32 DAMAGE_SKILL_DEALT = 1;

// The handicap row of a player's profile (0..6), read outside story games with handicaps.
extern i32 (*g_damageHandicapHook)(i32 player);
// The damage mode of the debug settings: 0 normal, 1 no damage, 2 character damage x 1000;
// and the player invulnerability switch with its override.
extern i32 g_damageMode;
extern i32 g_damageInvulnerable;
extern i32 g_damageInvulnerableOverride;

// ---- Explosions -----------------------------------------------------------------------------------------
// One call per frame per live explosion; age in seconds; *step starts at 0.
void damageArea(i32* step, const DamageRecord* explosion, f32 age);
constexpr i32 DAMAGE_AREA_ROOMS = 30;
constexpr i32 DAMAGE_AREA_HIT_LIST = 40;

// ---- Test hooks ---------------------------------------------------------------------------------------------
// Every damageApply (died 0) and every death (died 1) lands here when set.
typedef void (*DamageRecordFn)(const DamageRecord* record, u32 died);
void damageSetRecorderForTests(DamageRecordFn fn);
// Every cry and punch sound: kind 2 pain, 82 death, 0 a punch sound at the hit.
typedef void (*DamageCryFn)(const PropRecord* speaker, i32 sound, i32 kind, f32 range);
void damageSetCryRecorderForTests(DamageCryFn fn);
// The rooms (up to DAMAGE_AREA_ROOMS) an explosion's box meets, as the explosion step reads them.
i32 damageAreaRoomsForTests(const f32 box[6], i32* out);
