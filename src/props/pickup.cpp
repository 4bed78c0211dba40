// Pickups: the placed and dropped tables, presets and item definitions, creation, the toss
// and bounce, the touch test, the take rules and the fade of pickups nobody can take.
#include "props/pickup.h"

#include "character/chrrecord.h"
#include "core/gamesetup.h"
#include "core/lang.h"
#include "core/maths.h"
#include "core/mem.h"
#include "core/rand.h"
#include "core/time.h"
#include "hud/hud.h"
#include "levels/lvhooks.h"
#include "model/ob.h"
#include "model/obinstance.h"
#include "platform/win32_log.h"
#include "player/player.h"
#include "player/psi.h"
#include "props/doorint.h"
#include "props/motion.h"
#include "props/prop.h"
#include "sound/sound.h"
#include "weapon/gun.h"
#include "weapon/gundef.h"
#include "weapon/shot.h"
#include "world/floor.h"
#include "world/pad.h"

#include <cfloat>
#include <cmath>
#include <cstdio>
#include <cstring>

namespace {

// Weapon and ammunition lookups start at row 1, so their row 0 is never handed out; item row 0 is
// an ordinary row.
constexpr i32 WEAPON_ROWS = 23, AMMO_ROWS = 13, ITEM_ROWS = 20;
// The last preset. Its reach is 0, and the touch test refuses any squared distance >= reach, so
// walking up to such a pickup never takes it.
constexpr i32 PRESET_HIDDEN = 47;
// Bits of a preset's flags: 2 applies its angles at creation, 4 makes pickupTryTake ask for its
// door to be open. Row 9 has flags 6, so it does both, with door 5.
constexpr u32 PRESET_ANGLES = 2, PRESET_DOOR = 4;
// Indexed by a definition's bounceRow. The factor scales launch speed and gravity alike, so it
// changes how high a toss goes but not how long it stays up.
constexpr f32 BOUNCE[8] = {1.0f, 1.0f, 1.0f, 1.2f, 1.2f, 1.0f, 1.0f, 0.5f};
constexpr i32 TEXT_PICKED_UP = 564;
constexpr u32 PLAYER_AWAY = PLAYER_FLAG2_SPIRIT | PLAYER_FLAG2_POSSESSED;  // out of its body or in another
constexpr i32 FADE_TICKS = 127;

// The presets: flags, reach, band, below, word 4, angles, door.
const PickupPreset PRESETS[PICKUP_PRESETS] = {
    {1, 1, 0.8f, 0, 0, {}, 0},       {1, 3, 2, 0, 20, {}, 0},         {2, 3, 0.8f, 2, 20, {0, 90, 0}, 0},
    {2, 3, 0.8f, 2, 20, {0, 180, 0}, 0}, {2, 1, 0.8f, 0, 20, {0, 90, 90}, 0}, {1, 3, 0.8f, 2, 0, {}, 0},
    {2, 1, 0.8f, 0, 0, {255, 0, 90}, 0}, {2, 3, 0.8f, 2, 0, {0, 210, 0}, 0}, {2, 1, 0.8f, 2, 0, {270, 0, 90}, 0},
    {6, 1, 0.8f, 2, 0, {270, 45, 90}, 5}, {4, 1, 0.8f, 2, 0, {}, 6},     {1, 1, 2.6f, 0, 0, {}, 0},
    {2, 2, 0.8f, 2, 0, {0, 60, 0}, 0},  {2, 2, 0.8f, 2, 0, {0, 100, 0}, 0}, {2, 2, 0.8f, 2, 0, {0, 75, 90}, 0},
    {2, 2, 0.8f, 2, 0, {90, 20, 90}, 0}, {2, 1, 0.8f, 0, 0, {90, 0, 90}, 0}, {1, 5, 4, 0, 0, {}, 0},
    {2, 1, 0.8f, 2, 0, {180, 210, 180}, 0}, {2, 1, 0.8f, 2, 0, {180, 250, 180}, 0},
    {2, 1, 0.8f, 2, 0, {270, 150, 90}, 0}, {1, 6, 2, 0, 0, {}, 0},     {1, 1, 0.8f, 0, 20, {}, 0},
    {2, 1, 0.8f, 0, 0, {0, 0, 90}, 0},  {2, 1, 0.8f, 0, 0, {0, 0, 0}, 0}, {2, 1.5f, 5, 0, 0, {0, 270, 0}, 0},
    {2, 1.5f, 0.8f, 0, 0, {0, 30, 180}, 0}, {1, 1, 0.6f, 0, 0, {}, 0},  {1, 1, 0.8f, 0, 0, {}, 0},
    {1, 0.4f, 0.8f, 0, 0, {}, 0},       {1, 1, 2.6f, 0, 0, {}, 0},      {1, 1, 2.6f, 0, 0, {}, 0},
    {2, 1, 2.6f, 0, 0, {0, 90, 0}, 0},  {2, 1, 2.6f, 0, 0, {0, 0, 0}, 0}, {1, 1, 1, 0, 0, {}, 0},
    {2, 1, 1, 0, 0, {340, 270, 0}, 0},  {1, 1, 2, 0, 0, {}, 0},         {2, 1, 1, 0, 0, {90, 0, 0}, 0},
    {2, 0.4f, 0.2f, 2, 0, {0, 73, 90}, 0}, {2, 1, 0.8f, 2, 0, {0, 200, 0}, 0}, {2, 1, 0.8f, 0, 0, {0, 90, 270}, 0},
    {2, 1, 2, 0, 0, {0, 0, 90}, 0},     {2, 1, 2, 0, 0, {0, 90, 0}, 0},  {1, 1.5f, 1, 0, 0, {}, 0},
    {2, 1, 1, 0, 0, {290, 0, 90}, 0},   {1, 2, 2, 0, 0, {}, 0},         {1, 1.5f, 1.5f, 0, 0, {}, 0},
    {8, 0, 0, 0, 0, {}, 0},
};

// Until the gun and inventory tables carry their whole item rows: a weapon is shown by its
// gun's third-person model and an ammunition type by its pickup model, as the gun tables name
// them, at rest and unscaled; an inventory item (and a row without a model) by the pickups'
// stand-in definition.
PickupItemDef makeRow(i32 propDef) {
    // In a pose, element 0 is the scale, 1 the height offset and 2 to 4 the rotation, so the scale
    // is the one value that must be 1 to show a model as it is.
    PickupItemDef d{};
    d.propDef = propDef > 0 ? propDef : 0;
    d.propDef2 = -1;
    d.poseA[0] = d.poseB[0] = 1.0f;
    return d;
}
PickupItemDef s_weaponRows[WEAPON_ROWS], s_ammoRows[AMMO_ROWS], s_itemRows[ITEM_ROWS];
bool s_rowsReady;
// Runs from the two definition lookups on first use. The rows then stay for the whole run:
// pickupReset does not touch them.
void rowsInit() {
    if (s_rowsReady) return;
    s_rowsReady = true;
    for (i32 w = 0; w < WEAPON_ROWS; ++w) {
        const GunDef* g = gunDef(heldWeaponGun(w, 1));
        s_weaponRows[w] = makeRow(g ? g->tpModel : 0);
    }
    for (i32 t = 0; t < AMMO_ROWS; ++t) {
        const AmmoType* a = gunAmmoRow(t);
        s_ammoRows[t] = makeRow(a ? a->pickupModels[0] : 0);
    }
    for (PickupItemDef& d : s_itemRows) d = makeRow(0);
}

// Placed slots are handed out in order through s_placedCount and are not reused before a reset, so
// the array can hold records whose prop is already gone. Check prop before using one.
PickupRecord* s_placed;
i32 s_placedCount;
// The dropped pool is fixed in size and its slots are reused. The two arrays below run parallel to
// it: which slots are taken, and the level tick at which each was filled.
PickupRecord s_dropped[PICKUP_DROPPED_MAX];
u32 s_droppedInUse[PICKUP_DROPPED_MAX];
u32 s_droppedStamp[PICKUP_DROPPED_MAX];

const PickupItemDef* defOf(const PickupRecord* r) {
    return r->kind == PICKUP_KIND_AMMO ? pickupGetAmmoItemDef(r->kind, r->id, r->ammoTypeA, r->roundsA, r->ammoTypeB)
                                       : pickupGetItemDef(r->kind, r->id);
}
// Null for a prop that is no pickup or has no definition; the two getters below then fall back to
// scale 1 and offset 0.
const f32* poseOf(const PropRecord* p) {
    const PickupRecord* r = pickupOf(p);
    const PickupItemDef* d = r ? defOf(r) : nullptr;
    if (!d) return nullptr;
    return pickupUsesPoseA(p) ? d->poseA : d->poseB;
}

bool storyGame() { return g_gameSetupCurrent.gameMode == 2; }
// Skill 0 gives a fifth more rounds. The callers add 0.5 and truncate, so 10 rounds become 12, and
// 7 become 8 (8.4 rounded).
f32 skillFactor() { return g_gameSetupCurrent.skill == 0 ? 1.2f : 1.0f; }
// The factor is 1/2^32, which brings a 32-bit unsigned draw into 0 to 1. Conversion to f32 rounds,
// so 1.0 itself can come out.
f32 rnd() { return static_cast<f32>(randNext()) * 2.3283064e-10f; }

// Brings an angle into -180 (included) to 180 (excluded): 350 becomes -10 and 180 becomes -180.
// The settling code needs this to turn the short way round.
f32 wrap180(f32 a) {
    while (a >= 180.0f) a -= 360.0f;
    while (a < -180.0f) a += 360.0f;
    return a;
}

void notice(PropRecord* taker, i32 text) {
    const PlayerRecord* pl = doorChrPlayer(taker);
    // Takers that are not players get no line, and nothing is shown while the level's tick count
    // is below 5.
    if (!pl || gameLevelTicks < 5) return;
    char line[256];
    std::snprintf(line, sizeof line, "%s %s", textGet(TEXT_PICKED_UP), textGet(text));
    hudAddPickupNotice(pl->playerNum < 0 ? 0 : pl->playerNum, line, 0.0f);
}

}  // namespace

// ---- Definitions and presets ----------------------------------------------------------------

const PickupItemDef* pickupGetItemDef(u32 kind, i32 id) {
    rowsInit();
    switch (kind) {
    case PICKUP_KIND_WEAPON: return id >= 1 && id < WEAPON_ROWS ? &s_weaponRows[id] : nullptr;
    case PICKUP_KIND_AMMO: {
        // The id of an ammunition pickup is a held-weapon number, not an ammunition type, so it
        // goes through the gun tables first. A weapon whose type is 0 or out of range has no row
        // and gives null.
        const i32 t = id >= 0 && id < WEAPON_ROWS ? gunAmmoType(id) : -1;
        return t >= 1 && t < AMMO_ROWS ? &s_ammoRows[t] : nullptr;
    }
    case PICKUP_KIND_ITEM: return id >= 0 && id < ITEM_ROWS ? &s_itemRows[id] : nullptr;
    default: return nullptr;
    }
}

const PickupItemDef* pickupGetAmmoItemDef(u32 kind, i32 id, i32, i32 roundsA, i32 ammoTypeB) {
    rowsInit();
    // With no rounds of the first type, the pickup shows as its second type: roundsA 0 and
    // ammoTypeB 4 give row 4, whatever the weapon's own type is. In every other case the weapon
    // number decides.
    if (kind == PICKUP_KIND_AMMO && id >= 0 && id < WEAPON_ROWS && roundsA == 0 && ammoTypeB >= 1 && ammoTypeB < AMMO_ROWS)
        return &s_ammoRows[ammoTypeB];
    return pickupGetItemDef(kind, id);
}

const PickupItemDef* pickupFindDef(i32 kind, i32 index, i32) {
    // A level row names weapons (kind 2) and their ammunition (kind 64) by held-weapon number;
    // the rounds of a weapon whose type has no row show as the weapon; an inventory item (kind
    // 512) by its item number.
    if (index < 0) return nullptr;
    if (kind == static_cast<i32>(PICKUP_KIND_ITEM)) return pickupGetItemDef(PICKUP_KIND_ITEM, index);
    if (kind == 64)
        if (const PickupItemDef* d = pickupGetItemDef(PICKUP_KIND_AMMO, index)) return d;
    // Weapon rows start at 1, so index 0 is shown as weapon 1 instead of failing.
    if (kind == 2 || kind == 64) return pickupGetItemDef(PICKUP_KIND_WEAPON, index > 0 ? index : 1);
    return nullptr;
}

const PickupPreset* pickupGetPreset(i32 row) { return row >= 0 && row < PICKUP_PRESETS ? &PRESETS[row] : nullptr; }

f32 pickupBounceFactor(const PickupItemDef* d) {
    return d && d->bounceRow >= 0 && d->bounceRow < 8 ? BOUNCE[d->bounceRow] : 1.0f;
}

// The gate for the functions here: ext is an untyped pointer, so the prop's type must be checked
// before the cast. It accepts null, which lets callers pass on a failed creation unchecked.
PickupRecord* pickupOf(const PropRecord* p) {
    if (!p || p->type != PROP_TYPE_PICKUP || !p->ext) return nullptr;
    return static_cast<PickupRecord*>(p->ext.get());
}

// pickupCreate makes the same choice from its flags before a record exists. The two conditions
// must stay alike, or the height offset added at creation would differ from the one the touch test
// subtracts.
bool pickupUsesPoseA(const PropRecord* p) {
    const PickupRecord* r = pickupOf(p);
    return storyGame() || (r && (r->flags & PICKUP_DROPPED));
}
f32 pickupGetScale(const PropRecord* p) {
    const f32* pose = poseOf(p);
    return pose ? pose[0] : 1.0f;
}
f32 pickupGetHeightOffset(const PropRecord* p) {
    const f32* pose = poseOf(p);
    return pose ? pose[1] : 0.0f;
}

// ---- Tables and level hooks -----------------------------------------------------------------

void pickupInit() { propRegisterHandler(PROP_TYPE_PICKUP, PROP_SLOT_FREE, pickupOnFree); }
// The registration makes propFree reach pickupOnFree, which is what gives a dropped slot back
// whoever frees the prop.
void pickupMake() { pickupInit(); }

// Forgets the records without freeing their props. Where the props are still alive, pickupFreeAll
// must be used, as it frees them before it comes here.
void pickupReset() {
    if (s_placed) std::memset(s_placed, 0, sizeof(PickupRecord) * PICKUP_PLACED_MAX);
    std::memset(s_dropped, 0, sizeof s_dropped);
    std::memset(s_droppedInUse, 0, sizeof s_droppedInUse);
    std::memset(s_droppedStamp, 0, sizeof s_droppedStamp);
    s_placedCount = 0;
}

void pickupResetAfter() {
    s_placed = static_cast<PickupRecord*>(memAlloc(sizeof(PickupRecord) * PICKUP_PLACED_MAX, MEM_LEVEL));
    pickupReset();
}
void pickupRestartAfter() {
    // After a restart the block is still held, because pickupLevelEnd keeps the pointer while
    // g_gameRestart is set; it is cleared and used again instead of being allocated twice.
    if (!s_placed) s_placed = static_cast<PickupRecord*>(memAlloc(sizeof(PickupRecord) * PICKUP_PLACED_MAX, MEM_LEVEL));
    pickupReset();
}
void pickupLevelEnd() {
    if (!g_gameRestart) s_placed = nullptr;
}

void pickupFreeAll() {
    // Each propFree comes back through pickupOnFree, which clears prop and the in-use mark but
    // leaves the placed count alone, so both loops can walk on while props go.
    for (i32 i = 0; i < PICKUP_DROPPED_MAX; ++i)
        if (s_droppedInUse[i] && s_dropped[i].prop) propFree(s_dropped[i].prop.get());
    for (i32 i = 0; i < s_placedCount; ++i)
        if (s_placed[i].prop) propFree(s_placed[i].prop.get());
    pickupReset();
}

// ---- Creation -------------------------------------------------------------------------------

PropRecord* pickupCreate(u32 flags, u32 kind, i32 id, const Vector3* pos, i32 preset, i32 typeA, i32 roundsA, i32 typeB,
                         i32 roundsB, u32 handle) {
    const PickupItemDef* def = kind == PICKUP_KIND_AMMO ? pickupGetAmmoItemDef(kind, id, typeA, roundsA, typeB)
                                                       : pickupGetItemDef(kind, id);
    const PickupPreset* pre = pickupGetPreset(preset);
    // Definition, preset and room in the table are all checked before the prop is made, so a
    // refusal has nothing to undo. Dropped pickups are never refused for want of room: they push
    // out an older one.
    if (!def || !pre) {
        logPrintf("pickupCreate: no definition for kind %u id %d (preset %d)\n", kind, id, preset);
        return nullptr;
    }
    if (!(flags & PICKUP_DROPPED) && (!s_placed || s_placedCount >= PICKUP_PLACED_MAX)) {
        logPrintf("pickupCreate: the %d placed pickups are all in use\n", PICKUP_PLACED_MAX);
        return nullptr;
    }
    const f32* pose = (storyGame() || (flags & PICKUP_DROPPED)) ? def->poseA : def->poseB;
    const f32 rot[3] = {pose[2], pose[3], pose[4]};
    const f32 at[3] = {pos ? pos->x : 0.0f, pos ? pos->y : 0.0f, pos ? pos->z : 0.0f};
    PropRecord* p = propCreateOfType(PROP_TYPE_PICKUP, def->propDef, at, rot, nullptr, 0, handle);
    if (!p) return nullptr;
    // Preset 0 leaves the pose's rotation alone whatever its flags say. For the others the pose's
    // angles move to prevAngles before the preset's replace them.
    if (preset != 0 && (pre->flags & PRESET_ANGLES)) {
        p->prevAngles[0] = p->pitch, p->prevAngles[1] = p->yaw2, p->prevAngles[2] = p->roll;
        p->pitch = pre->angles[0], p->yaw2 = pre->angles[1], p->roll = pre->angles[2];
        p->frameFlags |= 0x42;
    }
    PickupRecord* r;
    if (flags & PICKUP_DROPPED) {
        i32 slot = -1;
        // There is no early exit, so the highest free slot wins; with the pool empty that is
        // PICKUP_DROPPED_MAX - 1.
        for (i32 i = 0; i < PICKUP_DROPPED_MAX; ++i)
            if (!s_droppedInUse[i]) slot = i;
        if (slot < 0) {
            // Every slot in use: the oldest stamp strictly before now goes, the lowest slot on
            // ties, slot 0 when none is older.
            slot = 0;
            u32 best = gameLevelTicks;
            for (i32 i = 0; i < PICKUP_DROPPED_MAX; ++i)
                if (s_droppedStamp[i] < best) {
                    best = s_droppedStamp[i];
                    slot = i;
                }
            // The old prop must go before the slot is marked and cleared: pickupOnFree still reads
            // this record, frees its projectile and resets the slot's in-use mark, which would
            // otherwise undo the marking below.
            if (PropRecord* old = s_dropped[slot].prop.get()) propFree(old);
        }
        s_droppedInUse[slot] = 1;
        s_droppedStamp[slot] = gameLevelTicks;
        r = &s_dropped[slot];
        std::memset(r, 0, sizeof *r);
        r->droppedSlot = slot;
    } else {
        r = &s_placed[s_placedCount++];
        std::memset(r, 0, sizeof *r);
        // A negative slot is what marks a pickup as placed; the touch, take and free code tests
        // its sign.
        r->droppedSlot = -1;
    }
    // pickupOf needs both ext and the type set below; until then the prop does not count as a
    // pickup.
    p->ext = r;
    propSetCallback(p, PROP_CALLBACK_EARLY_UPDATE, pickupUpdate);
    p->type = PROP_TYPE_PICKUP;
    propNotePoints(p);
    p->rotationMode = 2;
    r->prop = p;
    r->kind = kind;
    r->flags = flags;
    r->id = id;
    r->preset = preset;
    r->pad = -1;
    r->phase = rnd();
    r->ammoTypeA = typeA, r->roundsA = roundsA, r->ammoTypeB = typeB, r->roundsB = roundsB;
    r->state = PICKUP_RESTING;
    // pickupUpdate ignores records with an activity below 2, so a new pickup is active from the
    // start.
    r->activity = 3;
    if (pose[0] != 1.0f && p->model) obInitAnim(p->model, 1, 0.0f);
    // Done before rest is copied, so rest includes the height offset. pickupCheckTouch subtracts
    // the offset again to get the height the pickup was placed at.
    p->position[1] += pose[1];
    // Clears both low flag bits for the hidden preset; pickupToss sets both again, so tossing
    // brings such a pickup out.
    if (preset == PRESET_HIDDEN) p->flags &= ~3u;
    else p->flags |= 2u;
    std::memcpy(r->rest, p->position, sizeof r->rest);
    p->typeTimer = 0.0f;
    p->frameFlags |= 2;
    if (def->flags & 16) p->flags |= 0x80;
    return p;
}

PropRecord* pickupCreateAtPad(u32 flags, i32 kind, i32 item, i32 pad, i32 argument, i32 ammoType1, i32 amount1,
                              i32 ammoType2, i32 amount2) {
    // A pad that does not exist (gift items name none) puts the pickup at the origin.
    const i32 index = padFindIndexById(pad);
    const PadRecord* pr = index >= 0 ? padGetByNumber(index) : nullptr;
    const Vector3 at = pr ? Vector3{pr->x, pr->y, pr->z} : Vector3{0.0f, 0.0f, 0.0f};
    PropRecord* p = pickupCreate(flags, static_cast<u32>(kind), item, &at, argument, ammoType1, amount1, ammoType2,
                                 amount2, 0);
    // The record holds the pad's index, not the id the caller gave; pickupMade turns it back into
    // an id. A failed creation yields no record here and null is returned.
    if (PickupRecord* r = pickupOf(p)) r->pad = pr ? index : -1;
    return p;
}

// ---- Toss and motion ------------------------------------------------------------------------

const PickupItemDef* pickupToss(PropRecord* p, f32 height, i32 arg, i32, i32 pad) {
    // Chooses the landing point and the launch values; the flight itself is run by
    // pickupUpdateMotion. Returns null, with nothing changed, for a prop that is no pickup or has
    // no definition.
    PickupRecord* r = pickupOf(p);
    const PickupItemDef* d = r ? defOf(r) : nullptr;
    if (!d) return nullptr;
    if (p->model) obInitAnim(p->model, 0, 0.0f);
    std::memcpy(r->target, p->position, sizeof r->target);
    p->pitch = d->poseA[2];
    p->yaw2 = 0.0f;
    p->roll = d->poseA[4];
    p->flags = (p->flags & ~0x40000000u) | 3u;
    p->frameFlags |= 0x80;
    r->pad = -1;
    r->state = PICKUP_TOSSED;
    r->tossArg = arg;
    // Also serves as a lock: pickupTryTake refuses a player while this is still 2, so a tossed
    // pickup must touch down once before the player can have it.
    r->bouncesLeft = 2;
    r->holder = nullptr;
    const f32 bounce = pickupBounceFactor(d);
    // Between 0.015 and 0.035 per tick before the factor. Gravity takes 0.0025 per tick with the
    // same factor, so the rise lasts about 6 to 14 ticks.
    r->vspeed = (rnd() * 0.02f + 0.015f) * bounce;
    r->height = height;
    r->tumbleX = rnd() - 0.5f;
    r->spin = (rnd() - 0.5f) * 20.0f;
    r->tumbleZ = (rnd() - 0.5f) * 6.0f;
    // Definitions with this flag land exactly on a pad, with no scatter and no floor search.
    // Without a pad the target stays where the prop is now.
    if (d->flags & 32) {
        const i32 n = pad >= 0 ? pad : padFindNearestInRoom(r->target, 0);
        if (const PadRecord* pr = padGetByNumber(n)) {
            r->target[0] = pr->x, r->target[1] = pr->y, r->target[2] = pr->z;
            r->pad = n;
        }
    } else {
        // Scatters the landing point by up to 1.25 either way in x and z.
        r->target[0] += (rnd() - 0.5f) * 2.5f;
        r->target[2] += (rnd() - 0.5f) * 2.5f;
        // The floor under the landing point, else the pad's place, else where it stands.
        void* face = nullptr;
        u32 faceFlags = 0;
        const f32 floorY = floorGetHeight(reinterpret_cast<const Vector3*>(r->target), height + 1.0f, 0.2f, &face,
                                          &faceFlags, 0, 1);
        // A floor counts only if a face was found, neither of the 0xC flags is set on it and the
        // height is a real one.
        if (face && !(faceFlags & 0xC) && floorY > -FLT_MAX) {
            r->target[1] = floorY;
        } else {
            const i32 n = pad >= 0 ? pad : padFindNearestInRoom(r->target, 0);
            if (const PadRecord* pr = padGetByNumber(n)) {
                r->target[0] = pr->x, r->target[1] = pr->y, r->target[2] = pr->z;
                r->pad = n;
            } else {
                // Drops the scatter as well, so with neither floor nor pad the pickup comes down
                // where it started.
                std::memcpy(r->target, p->position, sizeof r->target);
            }
        }
        // A landing on the floor has set no pad yet, so the nearest one is recorded; a landing on
        // a pad keeps its own.
        if (r->pad < 0) r->pad = padFindNearestInRoom(r->target, 0);
    }
    // The offset is added last so that it applies to floor, pad and fallback alike.
    r->target[1] += d->poseA[1];
    // Replaces the height passed in, which served for the floor search. A prop at y 1.5 with its
    // target at 0.6 starts 0.9 up. If the target is level or higher, the first tick already counts
    // as a landing and ends the upward speed.
    r->height = p->position[1] - r->target[1];
    return d;
}

void pickupUpdateMotion(PropRecord* p) {
    PickupRecord* r = pickupOf(p);
    const PickupItemDef* d = r ? defOf(r) : nullptr;
    if (!d) return;
    if (r->state == PICKUP_TOSSED) {
        // The landing step sets both values to exactly 0 once a rebound is too weak, so this test
        // ends the toss on the next update.
        if (r->height <= 0.0f && std::fabs(r->vspeed) < 1e-5f) {
            // Must come first: pickupFadeIfUseless ignores a pickup that is not resting.
            r->state = PICKUP_RESTING;
            pickupFadeIfUseless(p);
            return;
        }
        const f32 bounce = pickupBounceFactor(d);
        const f32 g = bounce * 0.0025f;
        // One step per game tick, not per frame. Each step closes 4% of the remaining distance in
        // x and z, so about half is left after 17 ticks.
        for (i32 t = 0; t < gameTicks; ++t) {
            p->position[0] = p->position[0] * 0.96f + r->target[0] * 0.04f;
            p->position[2] = p->position[2] * 0.96f + r->target[2] * 0.04f;
            if (r->bouncesLeft > 0) {
                p->pitch += gameTicksF * r->tumbleX;
                p->roll += gameTicksF * r->tumbleZ;
            } else {
                // After the second landing the tumble eases into the resting angle, a tenth of the
                // difference per tick. With a resting angle of 0, a pitch of 350 counts as -10 and
                // goes to -9, not all the way back round.
                p->pitch = wrap180(p->pitch - d->poseA[2]) * 0.9f + d->poseA[2];
                p->roll = wrap180(p->roll - d->poseA[4]) * 0.9f + d->poseA[4];
            }
            p->yaw2 += r->spin;
            if (r->height <= 0.0f) {
                r->spin = bounce * r->spin * 0.5f;
                --r->bouncesLeft;
                r->height = 0.0f;
                r->tumbleX *= -1.3f;
                r->tumbleZ *= -1.3f;
                // Half the falling speed comes back, less one tick of gravity. With factor 1,
                // landing at -0.045 gives 0.0225 and leaves at 0.02; landing at 0.005 or slower
                // gives 0, which lets the toss end.
                const f32 v = r->vspeed * -0.5f;
                r->vspeed = v >= g ? v - g : 0.0f;
                propPlayImpactSound(p, r->vspeed, 0.5f);
            } else {
                r->vspeed -= g;
            }
            r->height += r->vspeed;
        }
        p->position[1] = r->target[1] + r->height;
        p->frameFlags |= 2;
    } else if (r->state == PICKUP_FADING) {
        // Counts down from FADE_TICKS, and the remaining count is itself the value given to the
        // draw modes.
        p->typeTimer -= gameTicksF;
        if (p->typeTimer > 0.0f) {
            if (p->model) obSetInstanceDrawModes(p->model, 15, -1, -1, static_cast<i32>(p->typeTimer));
        } else {
            // The prop is gone after this, so nothing may use p here; pickupUpdate checks for it
            // on return.
            propFree(p);
        }
    }
}

void pickupSetFullTint(PropRecord* p) {
    if (p && p->model) obSetInstanceTint(p->model, 1.0f, 127, 127, 127);
}

// A pickup shown larger or smaller than its model: every bone takes the pose's scale (the
// animation no longer drives this model's matrices, so the scaled ones stay this frame).
void pickupApplyDisplay(PropRecord* p) {
    PickupRecord* r = pickupOf(p);
    if (!r) return;
    if (const PickupItemDef* d = defOf(r); d && (d->flags & 4)) pickupSetFullTint(p);
    if (!(p->flags & PROP_FLAG_VISIBLE) || (p->flags & PROP_FLAG_POSE_FROZEN)) return;
    const f32 scale = pickupGetScale(p);
    // Unscaled pickups leave here and keep their bone matrices as they are.
    if (std::fabs(1.0f - scale) < 0.0001f) return;
    ModelInstance* in = p->model.get();
    if (!in || !in->model || !in->boneMatrices) return;
    Matrix4* bones = reinterpret_cast<Matrix4*>(in->boneMatrices.get());
    for (i32 k = 0; k < in->model->skin; ++k) mtxScaling(&bones[k], scale, scale, scale);
    p->frameFlags |= 1;
}

void pickupUpdate(PropRecord* p, i32) {
    PickupRecord* r = pickupOf(p);
    if (!r || r->activity < 2) return;
    pickupUpdateMotion(p);
    // The end of a fade frees the prop inside the motion step. Comparing the record as well
    // catches a prop that is live again but belongs to something else.
    if (!propIsLive(p) || pickupOf(p) != r) return;
    pickupApplyDisplay(p);
    if (!(r->flags & PICKUP_NO_TOUCH)) {
        pickupCheckTouch(p);
        p->frameFlags |= 2;  // stays awake for the touch test
    }
}

// ---- Touch and take ---------------------------------------------------------------------------

namespace {

// During the props pass the characters the touch test walks are taken once and sorted by x, so
// that each pickup looks only at those near it. The keys are where a character stood when the
// list was taken; the window (in x and z) is widened by the most a character moves in one pass,
// and the test itself reads the live position. The walk order (players first) decides between
// two takers. Outside the pass (the telekinesis hold, tests) every character is walked.
constexpr i32 TOUCH_MAX = 128;
constexpr f32 TOUCH_SLACK = 1.0f;

struct TouchChr {
    f32 x, z;
    i32 order;
    PropRecord* chr;
};

TouchChr s_touch[TOUCH_MAX];
i32 s_touchCount = 0;
bool s_touchInPass = false, s_touchTaken = false;

// The sort starts from the last pass's order: characters move little from one pass to the next,
// so the list is nearly in order already.
TouchChr s_walk[TOUCH_MAX];
u8 s_byX[TOUCH_MAX];
i32 s_byXCount = -1;

void touchListTake() {
    i32 cursor = 0, n = 0;
    // Characters beyond the first TOUCH_MAX are left out. That limit also keeps every index small
    // enough for the u8 entries of s_byX.
    for (PropRecord* c = doorChrNext(&cursor); c && n < TOUCH_MAX; c = doorChrNext(&cursor)) {
        s_walk[n] = {c->position[0], c->position[2], n, c};
        ++n;
    }
    // The old order is a permutation of the old count. With another count it would miss characters
    // or point past the list, so it starts again from walk order.
    if (n != s_byXCount) {
        for (i32 k = 0; k < n; ++k) s_byX[k] = static_cast<u8>(k);
        s_byXCount = n;
    }
    // Insertion sort, nearly linear on a list that is almost in order. The strict comparison
    // leaves characters with equal x in their previous order.
    for (i32 k = 1; k < n; ++k) {
        const u8 e = s_byX[k];
        const f32 x = s_walk[e].x;
        i32 j = k;
        for (; j > 0 && s_walk[s_byX[j - 1]].x > x; --j) s_byX[j] = s_byX[j - 1];
        s_byX[j] = e;
    }
    for (i32 k = 0; k < n; ++k) s_touch[k] = s_walk[s_byX[k]];
    s_touchCount = n;
    s_touchTaken = true;
}

// How far from a pickup (in x and in z) the characters of the pass list are looked at: its
// preset's reach (a squared distance) as a length, with the slack.
f32 s_touchWindow[PICKUP_PRESETS];
bool s_touchWindowReady;
f32 touchWindow(i32 preset) {
    if (!s_touchWindowReady) {
        for (i32 i = 0; i < PICKUP_PRESETS; ++i) {
            const f32 reach = pickupGetPreset(i)->reach;
            // Reach 3 gives a window of about 1.73 + 1 = 2.73, and reach 0 still gives 1. The
            // window only narrows the search; the exact distance is tested afterwards.
            s_touchWindow[i] = std::sqrt(reach > 0.0f ? reach : 0.0f) + TOUCH_SLACK;
        }
        s_touchWindowReady = true;
    }
    // The preset is not checked here: pickupCheckTouch has already turned away one without a row.
    return s_touchWindow[preset];
}

}  // namespace

// Only marks the list as stale. The first pickup in the pass that needs it takes it, so a pass
// without touch tests never walks the characters.
void pickupTouchPassBegin() {
    s_touchInPass = true;
    s_touchTaken = false;
}
void pickupTouchPassEnd() { s_touchInPass = false; }

i32 pickupCheckTouch(PropRecord* p) {
    PickupRecord* r = pickupOf(p);
    // -1 means nobody took it; otherwise the result is the taker's slot, or 0 for a taker without
    // a character record.
    if (!r || r->holder || r->state == PICKUP_TAKEN || r->state == PICKUP_FADING) return -1;
    const PickupPreset* pre = pickupGetPreset(r->preset);
    if (!pre) return -1;
    // Carried by the player's telekinesis: taken when it meets the player's character.
    if (playerIsPowerOnProp(PSI_TELEKINESIS, -1, p)) {
        const PlayerRecord* pl = playerGetActive();
        PropRecord* me = pl ? pl->chrProp.get() : nullptr;
        if (!me) return -1;
        for (i32 a = 0; a < 3; ++a) {
            // Box against box about their centres: a gap on any one axis is enough to rule out
            // contact.
            const f32 d = std::fabs(p->position[a] + p->centreOffset[a] - me->position[a] - me->centreOffset[a]);
            if (d > p->halfExtents[a] + me->halfExtents[a]) return -1;
        }
        if (pickupTryTake(p, me) != 1) return -1;
        const ChrRecord* chr = chrRecordOf(me);
        return chr ? chr->slot : 0;
    }
    // Placed weapons and ammunition are tested at the height where they were made, even if the
    // prop has since moved up or down. Dropped pickups and items use their present height.
    const bool fromRest = r->droppedSlot < 0 && r->kind != PICKUP_KIND_ITEM;
    const f32 centre = (fromRest ? r->rest[1] : p->position[1]) + p->centreOffset[1] - pickupGetHeightOffset(p);
    // Half the pickup's height widens the band both ways; below extends it downwards only. With
    // band 0.8, half height 0.1 and below 2, a character's y may lie from 2.9 under the centre to
    // 0.9 over it.
    const f32 band = pre->band + p->halfExtents[1];
    if (!s_touchInPass || !s_touchTaken) touchListTake();
    const f32 window = touchWindow(r->preset);
    // Outside the pass the limits are open, so every character in the freshly taken list is looked
    // at.
    const f32 lo = s_touchInPass ? p->position[0] - window : -FLT_MAX;
    const f32 hi = s_touchInPass ? p->position[0] + window : FLT_MAX;
    const f32 zlo = s_touchInPass ? p->position[2] - window : -FLT_MAX;
    const f32 zhi = s_touchInPass ? p->position[2] + window : FLT_MAX;
    // The first at or right of lo, the halving steps without branches.
    i32 first = 0;
    // With x at 1, 3, 5, 7 and lo at 4, the first step keeps the left two, the second passes over
    // 3, and first ends at 2. If all are left of lo it ends at s_touchCount and the loop below
    // does not run.
    for (i32 len = s_touchCount; len > 0;) {
        const i32 half = len / 2;
        const bool right = s_touch[first + half].x < lo;
        first = right ? first + half + 1 : first;
        len = right ? len - half - 1 : half;
    }
    // Those in reach, tried in walk order.
    TouchChr near[TOUCH_MAX];
    i32 n = 0;
    for (i32 k = first; k < s_touchCount && s_touch[k].x <= hi; ++k) {
        if (s_touch[k].z < zlo || s_touch[k].z > zhi) continue;
        PropRecord* c = s_touch[k].chr;
        if (!propIsLive(c)) continue;
        // A character without a maximum health is not taken for dead when its health is 0.
        if (c->health <= 0.0f && c->maxHealth > 0.0f) continue;
        const f32 y = c->position[1];
        if (y < centre - band - pre->below || y > centre + band) continue;
        const f32 dx = c->position[0] - p->position[0], dz = c->position[2] - p->position[2];
        if (dx * dx + dz * dz >= pre->reach) continue;
        // Inserted by walk order, since the list came sorted by x; otherwise position in the level
        // would decide who gets a contested pickup.
        i32 at = n++;
        for (; at > 0 && near[at - 1].order > s_touch[k].order; --at) near[at] = near[at - 1];
        near[at] = s_touch[k];
    }
    for (i32 k = 0; k < n; ++k) {
        if (pickupTryTake(p, near[k].chr) == 1) {
            const ChrRecord* chr = chrRecordOf(near[k].chr);
            return chr ? chr->slot : 0;
        }
    }
    return -1;
}

i32 pickupTryTake(PropRecord* p, PropRecord* taker) {
    PickupRecord* r = pickupOf(p);
    // Returns 1 only when the taker really got it. A holder means it already belongs to someone.
    if (!r || !taker || r->holder) return 0;
    const PlayerRecord* pl = doorChrPlayer(taker);
    if (pl && (pl->flags2 & PLAYER_AWAY)) return 0;
    if (pl) {
        // Of the players only the primary one can take, and only with its own character.
        const PlayerRecord* primary = playerGetPrimary();
        if (!primary || primary->chrProp.get() != taker || r->bouncesLeft == 2) return 0;
    } else {
        const ChrRecord* chr = chrRecordOf(taker);
        // Other characters take weapons only, with empty hands, and not while the pickup is still
        // in flight.
        if (r->kind != PICKUP_KIND_WEAPON || (chr && chr->weapon != 0) || r->state != PICKUP_RESTING) return 0;
        // Nor while it is busy with a behaviour that keeps its hands full (24, 25, 29, 36, 40, 45).
        if (chr && ((chr->behaviour[0] & 0x23000000u) || (chr->behaviour[1] & 0x2110u))) return 0;
    }
    const PickupPreset* pre = pickupGetPreset(r->preset);
    if (pre && (pre->flags & PRESET_DOOR)) {
        const DoorRecord* d = doorFindById(static_cast<u32>(pre->door));
        // A door that cannot be found blocks the pickup just as a closed one does.
        if (!d || d->state != DOOR_OPEN) return 0;
    }
    i32 took = 0;
    switch (r->kind) {
    case PICKUP_KIND_WEAPON: took = pickupTakeWeapon(p, taker, 1); break;
    case PICKUP_KIND_AMMO: took = pickupTakeAmmo(p, taker, 1); break;
    case PICKUP_KIND_ITEM: took = pickupTakeItem(p, taker, 1); break;
    default: break;
    }
    if (!took) return 0;
    // A dropped weapon's prop has been freed by now, so p must not be used. The record lives in
    // the pool and pickupOnFree leaves its kind and id, so the definition can still be looked up.
    const PickupItemDef* d = defOf(r);
    if (pl && d && d->takeSound > 0) soundPlayRangeAt(d->takeSound, 100.0f, reinterpret_cast<const Vector3*>(taker->position));
    r->holder = taker;
    // Taking an item can make other copies of it useless, so they begin to fade now. The inventory
    // must already hold the item at this point.
    pickupRecheckAll();
    return 1;
}

i32 pickupTakeWeapon(PropRecord* p, PropRecord* taker, i32) {
    PickupRecord* r = pickupOf(p);
    if (!r) return 0;
    ChrRecord* chr = chrRecordOf(taker);
    i32 a = r->roundsA, b = r->roundsB;
    if (doorChrIsPlayer(taker)) {
        a = static_cast<i32>(static_cast<f32>(a) * skillFactor() + 0.5f);
        b = static_cast<i32>(static_cast<f32>(b) * skillFactor() + 0.5f);
        if (const PickupItemDef* d = defOf(r)) notice(taker, d->nameText);
        pickupEnableWeaponPage(r->id);
    } else {
        // Characters that are not players get fixed amounts, whatever the pickup held.
        a = 1000;
        b = 10;
    }
    pickupMarkTaken(p);
    gunAddAmmo(chr, r->ammoTypeA, a);
    gunAddAmmo(chr, r->ammoTypeB, b);
    gunGiveWeapon(chr, r->id);
    // The record keeps what was really given, after skill scaling or the fixed amounts.
    r->roundsA = a;
    r->roundsB = b;
    // Last, since freeing gives the slot back. A placed weapon keeps its prop, and pickupMarkTaken
    // has already cleared its two low flag bits.
    if (r->droppedSlot >= 0) propFree(p);
    return 1;
}

i32 pickupTakeAmmo(PropRecord* p, PropRecord* taker, i32 showNotice) {
    PickupRecord* r = pickupOf(p);
    if (!r) return 0;
    ChrRecord* chr = chrRecordOf(taker);
    const bool player = doorChrIsPlayer(taker);
    pickupMarkTaken(p);
    // Starting at 1 in the story game means the projectile is let go below even when no round was
    // added; in other modes at least one must be.
    i32 added = storyGame() ? 1 : 0;
    for (i32 k = 0; k < 2; ++k) {
        // The second type is handled first, so gunAutoSelect sees type B before type A.
        const i32 type = k == 0 ? r->ammoTypeB : r->ammoTypeA;
        i32 rounds = k == 0 ? r->roundsB : r->roundsA;
        if (type < 1 || type >= AMMO_ROWS || rounds <= 0) continue;
        if (player) rounds = static_cast<i32>(static_cast<f32>(rounds) * skillFactor() + 0.5f);
        added += gunAddAmmo(chr, type, rounds);
        gunAutoSelect(chr, type, 0);
    }
    if (added != 0) {
        pickupReleaseProjectile(r);
        pickupMarkTaken(p);
    }
    if (player && showNotice)
        for (i32 type : {r->ammoTypeA, r->ammoTypeB})
            if (type >= 1 && type < AMMO_ROWS) notice(taker, s_ammoRows[type].nameText);
    return 1;  // consumed even when the reserve was full
}

i32 pickupTakeItem(PropRecord* p, PropRecord* taker, i32 showNotice) {
    PickupRecord* r = pickupOf(p);
    ChrRecord* chr = chrRecordOf(taker);
    if (!r || !chr) return 0;
    // One of each item: a second copy is refused and stays where it is.
    if (chrInventoryFind(&chr->inventory, PICKUP_KIND_ITEM, static_cast<u32>(r->id))) return 0;
    // The prop itself goes into the inventory, so unlike a dropped weapon it must not be freed
    // here.
    chrInventoryAddProp(&chr->inventory, p);
    pickupMarkTaken(p);
    // pickupMarkTaken leaves this bit alone for items, so it is cleared here.
    p->flags &= ~1u;
    r->holder = taker;
    if (doorChrIsPlayer(taker) && showNotice) {
        notice(taker, s_itemRows[r->id].itemText);
        levelItemTakenHook(p);
    }
    return 1;
}

void pickupMarkTaken(PropRecord* object) {
    if (!object) return;
    PickupRecord* r = pickupOf(object);
    object->flags &= ~2u;
    // Also works on props that are not pickups: they lose both low flag bits and have no state to
    // set.
    if (!r) {
        object->flags &= ~1u;
        return;
    }
    r->state = PICKUP_TAKEN;
    // Items and dropped pickups keep bit 1 here: pickupTakeItem clears it itself, and
    // pickupTakeWeapon frees a dropped weapon's prop.
    if (r->kind != PICKUP_KIND_ITEM && r->droppedSlot < 0) object->flags &= ~1u;
}

bool pickupCanBeTaken(PropRecord* p) {
    const PickupRecord* r = pickupOf(p);
    if (!r) return false;
    if (r->kind == PICKUP_KIND_ITEM) {
        const PlayerRecord* pl = playerGetPrimary();
        ChrRecord* chr = pl ? chrRecordOf(pl->chrProp.get()) : nullptr;
        // Only an item can be useless, and only when the primary player already carries one.
        // Without a player or its record it still counts as takeable.
        return !(chr && chrInventoryFind(&chr->inventory, PICKUP_KIND_ITEM, static_cast<u32>(r->id)));
    }
    return true;
}

void pickupFadeIfUseless(PropRecord* p) {
    PickupRecord* r = pickupOf(p);
    // Pickups in flight are passed over; pickupUpdateMotion calls this again when they come to
    // rest.
    if (!r || r->state != PICKUP_RESTING || pickupCanBeTaken(p)) return;
    p->flags &= ~0x80u;
    p->typeTimer = static_cast<f32>(FADE_TICKS);
    r->state = PICKUP_FADING;
}

void pickupRecheckAll() {
    for (i32 i = 0; i < PICKUP_DROPPED_MAX; ++i)
        if (s_droppedInUse[i] && s_dropped[i].prop) pickupFadeIfUseless(s_dropped[i].prop.get());
    for (i32 i = 0; i < s_placedCount; ++i)
        if (s_placed && s_placed[i].prop) pickupFadeIfUseless(s_placed[i].prop.get());
}

u32 pickupOnFree(PropRecord* p, uptr) {
    // Runs while the prop is being freed. Kind, id and rounds stay in the record, which
    // pickupTryTake relies on after a dropped weapon is taken.
    PickupRecord* r = pickupOf(p);
    if (!r) return 0;
    if (r->projectile) shotFree(static_cast<ProjectileRecord*>(r->projectile.get()));
    r->projectile = nullptr;
    // Only dropped slots come back for reuse; a placed record keeps its place in the count with a
    // null prop.
    if (r->droppedSlot >= 0 && r->droppedSlot < PICKUP_DROPPED_MAX) s_droppedInUse[r->droppedSlot] = 0;
    r->prop = nullptr;
    r->state = PICKUP_FREED;
    return 1;
}

// The information device has no pages yet: the weapon's page name is all there is.
void pickupEnableWeaponPage(i32 heldWeapon) {
    const char* page = nullptr;
    switch (heldWeapon) {
    case 1: page = "revolver"; break;
    case 3: case 20: page = "sniperrifle"; break;
    case 5: page = "pistol"; break;
    case 6: page = "smg"; break;
    case 7: page = "tranq"; break;
    case 8: page = "assaultrifle"; break;
    case 9: page = "shotgun"; break;
    case 10: page = "sawnoff"; break;
    case 11: page = "sovietrifle"; break;
    case 12: page = "fortyfive"; break;
    case 15: page = "heavytranq"; break;
    default: break;
    }
    (void)page;
}

void pickupEnableGunPage(i32 gun) {
    // Searches held weapons from 1 upwards and stops at the first that uses this gun, so the
    // lowest number wins when several share it. An unknown gun does nothing.
    for (i32 w = 1; w < HELD_WEAPONS; ++w)
        if (heldWeaponGun(w, 1) == gun) {
            pickupEnableWeaponPage(w);
            return;
        }
}

// ---- What was made ----------------------------------------------------------------------------

i32 pickupMadeCount() { return s_placedCount; }

// Hands out one static object that the next call overwrites, so copy it before asking for another.
// Taken or freed pickups are still listed, with their present rounds, because the placed count
// does not go down before a reset.
const PickupMade* pickupMade(i32 i) {
    static PickupMade made;
    if (!s_placed || i < 0 || i >= s_placedCount) return nullptr;
    const PickupRecord& r = s_placed[i];
    made = {static_cast<i32>(r.kind), r.id, r.pad >= 0 ? padGetIdByNumber(r.pad) : -1, r.ammoTypeA, r.roundsA,
            r.ammoTypeB, r.roundsB, r.flags};
    return &made;
}
