/*
 * Turns the rows of the running level's descriptor into live props, and answers questions about
 * weapons, ammunition, spawn types and spawn pads from the same descriptor. lvPlaceLevel drives
 * the work: it first resolves pad ids to pad indices inside the rows, then walks each list and
 * calls the placing functions, and finally starts the clock, the characters and the players. The
 * placing functions share a pattern: create the prop, link it to its row, apply the room flags,
 * then do the steps of its kind. Props keep a pointer to their row, so the level data must stay in
 * memory as long as they do. Weapon numbers in rows are slots of the level's weapon set and go
 * through lvMapWeaponIndex before use.
 */
#include "lv/lvplace.h"

#include "anim/anim.h"
#include "bg/bg.h"
#include "core/maths.h"
#include "character/chr.h"
#include "core/rand.h"
#include "core/time.h"
#include "enemy/ai.h"
#include "enemy/event.h"
#include "frontend/frontend.h"
#include "fx/fxgen.h"
#include "fx/weather.h"
#include "game/game.h"
#include "game/save.h"
#include "hud/terminal.h"
#include "lv/lv.h"
#include "lv/lvdesc.h"
#include "props/flock.h"
#include "lv/lvservices.h"
#include "model/ob.h"
#include "player/player.h"
#include "player/readable.h"
#include "world/floor.h"
#include "props/cupboard.h"
#include "props/debris.h"
#include "props/door.h"
#include "props/destructible.h"
#include "props/motion.h"
#include "props/pickup.h"
#include "props/prop.h"
#include "props/switch.h"
#include "props/watcher.h"
#include "weapon/gun.h"
#include "world/pad.h"

#include <cmath>
#include <cstddef>
#include <cstring>

WeaponSet g_lvWeaponSets[LV_WEAPON_SETS];
GameClock g_lvClock;

namespace {

constexpr u32 TYPE_DEBRIS = 128;
// A placement row whose definition has this type yields no prop, and lvPlaceObject returns null
// for it.
constexpr u32 TYPE_NOTHING = 1024;
constexpr u32 TYPE_DOOR = 4;
constexpr u32 TYPE_CUPBOARD = 0x200000;
constexpr i32 DEF_READABLE_NO_FLAG1 = 833;
constexpr i32 MAX_SCRATCH = 256;

const WeaponSet s_defaultSet = {61, 5, {}};

struct AmmoRow {
    i32 amount[3];  // easy, normal, hard
};
// The column is the skill, 0 to 2. Row 11 gives 15, 10 or 5 rounds, while a row with three equal
// numbers ignores the skill.
const AmmoRow AMMO[LV_AMMO_ROWS] = {
    {{1, 1, 1}},       {{7, 7, 7}},       {{21, 21, 21}},    {{8, 8, 8}},       {{12, 12, 12}},
    {{25, 25, 25}},    {{10, 10, 10}},    {{30, 30, 30}},    {{30, 30, 30}},    {{30, 30, 30}},
    {{10, 10, 10}},    {{15, 10, 5}},     {{20, 20, 20}},    {{50, 40, 40}},    {{7, 7, 7}},
    {{30, 10, 10}},    {{50, 30, 30}},    {{20, 15, 10}},    {{10, 8, 6}},      {{8, 6, 4}},
    {{50, 50, 50}},    {{50, 50, 50}},    {{10, 10, 10}},    {{18, 18, 18}},    {{40, 40, 40}},
    {{30, 30, 30}},    {{30, 30, 30}},    {{20, 20, 20}},    {{5, 4, 3}},       {{4, 3, 2}},
    {{20, 20, 20}},    {{1000, 1000, 1000}}, {{20, 15, 10}}, {{10, 8, 6}},      {{40, 30, 20}},
    {{15, 15, 15}},    {{20, 20, 20}},    {{30, 30, 30}},    {{90, 90, 90}},    {{30, 30, 30}},
    {{30, 30, 30}},    {{30, 30, 30}},    {{30, 30, 30}},    {{30, 30, 30}},    {{300, 300, 300}},
    {{30, 30, 30}},    {{30, 30, 30}},    {{30, 30, 30}},    {{100, 100, 100}}, {{100, 100, 100}},
    {{100, 100, 100}},
};
// There is one shared answer, overwritten by the next successful lvGetAmmoInfo call. Callers must
// read both counts before asking again.
AmmoInfo s_ammo;  // the answer of lvGetAmmoInfo

// Holds the row numbers of the candidates while lvPickSpawnPad runs, not pad numbers. Being
// shared, it keeps nothing between calls, and candidates past 256 are not considered.
i32 s_scratch[MAX_SCRATCH];

bool interfaceMode() {
    return (g_gameSetupCurrent.flags & (GAMESETUP_FLAG_IFACE_A | GAMESETUP_FLAG_IFACE_B)) != 0;
}

LevelDescriptor* desc() { return lvGetDescriptor(g_gameRunningLevel); }

// A missing descriptor falls back to set 0, but a descriptor whose set number is out of range,
// such as -1, gives null. Callers therefore have to handle a null set even when the level has a
// descriptor.
const WeaponSet* setOf(const LevelDescriptor* d) {
    if (!d) return &g_lvWeaponSets[0];
    if (d->weaponSet < 0 || d->weaponSet >= LV_WEAPON_SETS) return nullptr;
    return &g_lvWeaponSets[d->weaponSet];
}

// The common steps of every row that makes an object.
void lvCommonSteps(PropRecord* object, u32 f) {
    // Bit 23 makes the object a source of an event. The flag is set only after the event has been
    // posted.
    if (f & (1u << 23)) {
        eventPostFromObject(static_cast<u32>(-1), object, -1, 0x80, 0.0f, -1.0f);
        object->flags |= PROP_FLAG_EVENT;
    }
}

// Takes the mapped weapon number, not the slot in the row, because the definition search works on
// real weapon numbers for the weapon kinds.
bool pickupItemExists(const LvPickupRow& r, i32 mapped) {
    const PickupDef* def = pickupFindDef(r.i(1), mapped, r.i(3));
    return def && def->propDef >= 0;
}

// The slot is mapped again here instead of being kept from the pad pass in lvPlaceLevel. A slot
// that maps to -1 creates nothing, so a level's weapon set can drop a pickup without a change to
// its row.
void lvPlacePickup(const LvPickupRow& r) {
    const i32 kind = r.i(1);
    const i32 mapped = lvMapWeaponIndex(kind, r.i(2));
    if (mapped == -1) return;
    const u32 flags = (r.w[0] & 0x2000u) ? 4u : 0u;
    i32 type1 = -1, amount1 = 0, type2 = -1, amount2 = 0;
    const AmmoInfo* ammo = lvGetAmmoInfo(mapped, r.i(3));
    // Only kinds 2 and 64 with a held weapon of 0 to 22 carry ammunition of their own. Other
    // pickups keep type -1 and zero rounds.
    if ((kind == 2 || kind == 64) && ammo && mapped >= 0 && mapped <= 22) {
        // A held weapon with a gun in both positions gets double rounds: ammunition row 11 at
        // normal skill gives 10, so the pair carries 20.
        const i32 mul = (heldWeaponGun(mapped, 0) >= 0 && heldWeaponGun(mapped, 1) >= 0) ? 2 : 1;
        type1 = gunAmmoType(mapped);
        type2 = gunSecondAmmoType(mapped);
        amount1 = ammo->amount * mul;
        amount2 = ammo->second * mul;
    }
    PropRecord* p = pickupCreateAtPad(flags, kind, mapped, r.i(5), r.i(4), type1, amount1, type2, amount2);
    if (p) lvApplyPlacementFlags(p, r.w[0], -1);
}

}  // namespace

// ---- Placement ----------------------------------------------------------------------------------

void lvApplyPlacementFlags(PropRecord* object, u32 f, i32 room) {
    // Bit 0x8000 opts out before anything is changed, so the object keeps the flags its creation
    // gave it. Of the two later choices, 0x4000 wins over bit 28 when both are set.
    if (!object || (f & 0x8000u)) return;
    object->flags |= PROP_FLAG_MULTIROOM_OK;
    if (f & 0x4000u) {
        (void)room;  // the object's room list is {room}
    } else if (f & (1u << 28)) {
        floorFindRoom(reinterpret_cast<const Vector3*>(object->position), 0.1f, 0.1f);
        object->flags |= PROP_FLAG_FLOOR_ROOM;
    } else {
        // The box has no size: both corners are the object's position. The flag was set above on
        // the assumption of a single room and is taken back when the query finds the point in two
        // or more.
        i32 rooms[10];
        const f32 box[6] = {object->position[0], object->position[1], object->position[2],
                            object->position[0], object->position[1], object->position[2]};
        if (bgQueryRoomsInBox(0, box, rooms, 10) > 1) object->flags &= ~PROP_FLAG_MULTIROOM_OK;
    }
}

// Returns null when the type makes nothing or creation fails. The row's address is stored in the
// prop, so pass a row in level memory, not a local copy.
PropRecord* lvPlaceObject(const LvPlacementRow* row, const f32* position, const f32* rotation, u32 fixedHandle) {
    const i32 def = row->i(2);
    const u32 type = propDefGetType(def);
    PropRecord* p = nullptr;
    if (type == TYPE_DEBRIS) p = propType128Create(def, position, rotation, row->i(9), 0, 0, row, fixedHandle);
    else if (type == TYPE_NOTHING) return nullptr;
    else p = propCreateOfType(type, def, position, rotation, row, 0, fixedHandle);
    if (!p) return nullptr;
    p->placement = row;
    lvApplyPlacementFlags(p, row->w[1], row->i(10));
    // Word 16 is inverted before it is handed on, so zero or less has to mean no motion: 4.0
    // becomes a rate of 0.25. If no motion record can be had, the prop is still placed and stands
    // still.
    if (row->f(16) > 0.0f) {
        if (const u32 m = motionAlloc(p)) {
            p->motion = m;
            motionStart(m, p, 1.0f / row->f(16), 0.002f, row->f(17), row->f(18), row->i(19), row->w[20]);
        }
    }
    lvTagObject(row->i(0), p);
    // Word 21: the destruction flags of a prop that breaks or explodes.
    if (row->w[21]) destructSetup(p, row->w[21], 0.0f);
    lvCommonSteps(p, row->w[1]);
    // A negative word 13 means no animation. This comes after the motion and destruction set-up,
    // and the scale is read from the finished prop.
    if (row->i(13) >= 0) animStart(p, row->i(13), 0.0f, static_cast<f32>(row->i(14)), animGetScale(p));
    return p;
}

// A door row stores only a yaw, in word 21, so the rotation is built with the other two angles at
// zero. An index outside the list gives null.
PropRecord* lvPlaceDoor(i32 i, u32 fixedHandle, u32 flagsOverride) {
    const LevelDescriptor* d = desc();
    if (!d || i < 0 || i >= d->doorCount) return nullptr;
    const LvDoorRow& r = d->doorRows[i];
    const f32 rot[3] = {0.0f, r.f(21), 0.0f};
    // The argument block is a local, valid only during the creation call. The row it points to
    // lives on in the level data.
    const DoorCreateArg block = {&r, flagsOverride};
    PropRecord* p = propCreateOfType(TYPE_DOOR, r.i(2), r.fp(18), rot, &block, 0, fixedHandle);
    if (!p) return nullptr;
    p->placement = &r;
    lvApplyPlacementFlags(p, r.w[1], -1);
    lvCommonSteps(p, r.w[1]);
    padFindNearestInRoom(p->position, 0);
    return p;
}

PropRecord* lvPlaceType512(i32 i, u32 fixedHandle) {
    const LevelDescriptor* d = desc();
    if (!d || i < 0 || i >= d->type512Count) return nullptr;
    const LvType512Row& r = d->type512Rows[i];
    f32 pos[3] = {r.f(21), r.f(22), r.f(23)};
    f32 yaw = r.f(24);
    // A pad id other than -1 replaces both the position and the yaw of the row. If that pad is not
    // found nothing is created, rather than falling back to words 21 to 24.
    if (r.i(5) != -1) {
        const PadRecord* pad = padGetByNumber(padFindIndexById(r.i(5)));
        if (!pad) return nullptr;
        pos[0] = pad->x;
        pos[1] = pad->y;
        pos[2] = pad->z;
        yaw = pad->angle;
    }
    // Word 4 holds a 32-bit address, widened through uintptr_t to make a pointer. The array itself
    // lasts only for this call.
    const void* block[3] = {&r, reinterpret_cast<const void*>(static_cast<uintptr_t>(r.w[4])), nullptr};
    PropRecord* p = propWatcherCreate(block, pos, yaw, fixedHandle);
    if (!p) return nullptr;
    p->placement = &r;
    lvApplyPlacementFlags(p, r.w[1], r.i(20));
    // Registered under the id its record carries, so that level code and the terminals' camera
    // lists find it by that tag.
    if (const WatcherRecord* w = propWatcherOf(p)) lvTagObject(static_cast<i32>(w->id), p);
    return p;
}

PropRecord* lvPlaceSwitch(i32 i, u32 fixedHandle) {
    const LevelDescriptor* d = desc();
    if (!d || i < 0 || i >= d->switchCount) return nullptr;
    const LvSwitchRow& r = d->switchRows[i];
    const u32 handle[1] = {fixedHandle};
    // The handle goes by address, and a null pointer stands for no fixed handle. Both arrays are
    // locals that end with this function.
    const void* block[2] = {&r, fixedHandle ? handle : nullptr};
    PropRecord* p = switchCreate(block);
    if (!p) return nullptr;
    p->placement = &r;
    // Word 13 may point to a data record: only a table entry that is code is called.
    if ((r.w[1] & 0x2000u) && g_gameSetupCurrent.gameMode == 2 && r.w[13] &&
        lvTableIsFunction(LVTAB_SWITCH_DATA, r.w[13])) {
        reinterpret_cast<void (*)(PropRecord*)>(static_cast<uintptr_t>(r.w[13]))(p);
    }
    return p;
}

PropRecord* lvPlaceCupboard(i32 i, u32 fixedHandle) {
    const LevelDescriptor* d = desc();
    if (!d || i < 0 || i >= d->cupboardCount) return nullptr;
    const LvCupboardRow& r = d->cupboardRows[i];
    // The type is checked first because the cupboard steps below are meant for this type alone. A
    // row that names another kind of definition is skipped.
    if (propDefGetType(r.i(4)) != TYPE_CUPBOARD) return nullptr;
    PropRecord* p = propCreateOfType(TYPE_CUPBOARD, r.i(4), r.fp(5), r.fp(8), &r, 0, fixedHandle);
    if (!p) return nullptr;
    p->placement = &r;
    lvApplyPlacementFlags(p, r.w[1], r.i(14));
    cupboardAttach(p, r.i(2), r.i(11), r.i(12));
    obInitAnim(p->model, 1, 0);
    propSetCallback(p, PROP_CALLBACK_USE, cupboardOpen);
    propSetCallback(p, PROP_CALLBACK_EARLY_UPDATE, cupboardIdleTick);
    p->flags |= 4;
    // A negative tag means the cupboard is not registered, so it cannot be found by tag.
    if (r.i(0) >= 0) lvTagObject(r.i(0), p);
    return p;
}

PropRecord* lvPlaceType1000000(i32 i, u32 fixedHandle) {
    const LevelDescriptor* d = desc();
    if (!d || i < 0 || i >= d->type1000000Count) return nullptr;
    const LvType1000000Row& r = d->type1000000Rows[i];
    // The type comes from the definition, not from a constant, so rows of this list may create
    // props of different types.
    PropRecord* p = propCreateOfType(propDefGetType(r.i(2)), r.i(2), r.fp(4), r.fp(7), &r, 0, fixedHandle);
    if (!p) return nullptr;
    p->placement = &r;
    lvApplyPlacementFlags(p, r.w[1], 0);
    readableSetup(p, &r);
    lvCommonSteps(p, r.w[1]);
    // Done last, so that none of the steps above can set the bit again for this definition.
    if (r.i(2) == DEF_READABLE_NO_FLAG1) p->flags &= ~1u;
    return p;
}

// With full zero, no placement, pickup, door, switch, cupboard or other row object is created and
// the tags are kept. Pad numbers, effects, weather, pad links, saved sections, the clock,
// characters and players are still handled. A level without a descriptor does nothing at all.
void lvPlaceLevel(i32 full) {
    LevelDescriptor* d = desc();
    if (!d) return;
    // Tags must be cleared before the first object is placed, since the placing functions register
    // theirs as they go.
    if (full) lvTagClear();
    for (i32 i = 0; i < d->pickupCount; ++i) {
        LvPickupRow& r = d->pickupRows[i];
        const i32 mapped = lvMapWeaponIndex(r.i(1), r.i(2));
        // Writes the pad index into word 6 of the row itself. The pickup loop below reads it, so
        // this pass has to come first.
        if (pickupItemExists(r, mapped)) r.w[6] = static_cast<u32>(padFindIndexById(r.i(5)));
    }
    for (i32 i = 0; i < d->spawnPadCount; ++i) {
        LvSpawnPadRow& r = d->spawnPadRows[i];
        r.w[3] = static_cast<u32>(padFindIndexById(r.i(1)));
    }
    if (full) {
        for (i32 i = 0; i < d->placementCount; ++i) {
            const LvPlacementRow& r = d->placementRows[i];
            // Two filters apply: the row's own flags decide whether it is enabled, and a
            // definition marked as not placed is left out even when its row is enabled.
            if (!lvEntryEnabled(r.w[1]) || (propDefGetFlags(r.i(2)) & PROPDEF_FLAG_NOT_PLACED)) continue;
            lvPlaceObject(&r, r.fp(3), r.fp(6), 0);
        }
    }
    // Runs after the placement rows and before pickups and doors, whether or not full is set.
    propPlacementDone();
    if (full) {
        for (i32 i = 0; i < d->pickupCount; ++i) {
            const LvPickupRow& r = d->pickupRows[i];
            if (r.i(5) == -1 || r.i(6) == -1) continue;
            if (!padIsValid(padGetByNumber(r.i(6))) || !lvEntryEnabled(r.w[0])) continue;
            lvPlacePickup(r);
        }
        for (i32 i = 0; i < d->doorCount; ++i) {
            const LvDoorRow& r = d->doorRows[i];
            const i32 pad = r.i(5);
            // Pad ids -1 and -5 place the door without looking for a pad. Any other id must lead
            // to a valid pad, or the door is left out.
            const bool padOk = pad == -1 || pad == -5 || padIsValid(padGetByNumber(padFindIndexById(pad)));
            if (padOk && lvEntryEnabled(r.w[1])) lvPlaceDoor(i, 0, 0);
        }
        for (i32 i = 0; i < d->type512Count; ++i)
            if (lvEntryEnabled(d->type512Rows[i].w[1])) lvPlaceType512(i, 0);
    }
    for (i32 i = 0; i < d->fxGenCount; ++i) {
        const LvFxGenRow& r = d->fxGenRows[i];
        if (lvEntryEnabled(r.w[1])) fxGenCreate(r.i(0), r.i(2), r.i(3), r.fp(4), r.i(7), r.i(8), 0, 0);
    }
    weatherSetupList(d->weatherCount, d->weatherList);
    if (full) {
        for (i32 i = 0; i < d->switchCount; ++i)
            if (lvEntryEnabled(d->switchRows[i].w[1])) lvPlaceSwitch(i, 0);
    }
    for (i32 i = 0; i < d->padLinkCount; ++i) {
        const LvPadLinkRow& r = d->padLinkRows[i];
        const i32 a = padFindIndexById(r.i(1)), b = padFindIndexById(r.i(2));
        if (a < 0 || b < 0) continue;
        PadLink* link = padFindLink(a, b);
        // Only a link that exists between the two pads and carries bit 0x10000 receives the row.
        // Others are passed over silently, as are rows with an unknown pad.
        if (link && (link->word & 0x10000u)) routeLinkSetRow(link, &r);
    }
    if (full) {
        for (i32 i = 0; i < d->cupboardCount; ++i)
            if (lvEntryEnabled(d->cupboardRows[i].w[1])) lvPlaceCupboard(i, 0);
        for (i32 i = 0; i < d->type1000000Count; ++i)
            if (lvEntryEnabled(d->type1000000Rows[i].w[1])) lvPlaceType1000000(i, 0);
        flockPlaceGroups();
    }
    saveRestoreSection(16);
    aiStoryStart();
    terminalStart();
    saveRestoreSection(12);
    // The clock is read through a cast that starts at startTimeOfDay and runs on into word36. The
    // assertion stops a change of layout from feeding it the wrong words.
    static_assert(offsetof(LevelDescriptor, word36) - offsetof(LevelDescriptor, startTimeOfDay) == 4);
    timeClockCopy(&g_lvClock, reinterpret_cast<const GameClock*>(&d->startTimeOfDay));
    // In cutscene mode the level gets its objects but no characters, no gun start and no player
    // respawn.
    if (!lvIsCutsceneMode()) {
        chrPlaceLevel();
        gunLevelStart();
        for (i32 i = 0; i < playerGetCount(); ++i) {
            PlayerRecord* p = playerGet(i);
            if (p && p->playerNum >= 0) playerRespawn(p);
        }
    }
}

// ---- Weapons ------------------------------------------------------------------------------------

const WeaponSet* lvGetWeaponSet() {
    // The order of the tests decides. Game mode 2 outside the special level uses the level's own
    // set, interface mode has none, and a set-up front end outside a demo uses the default. What
    // remains uses the level's set, here with the default set if there is no descriptor, where
    // mode 2 would get set 0.
    const GameSetup& s = g_gameSetupCurrent;
    if (s.gameMode == 2 && g_gameRunningLevel != LEVEL_SPECIAL) return setOf(desc());
    if (interfaceMode()) return nullptr;  // the interface module supplies none in this program
    if (g_frontendSetUp && !(s.flags & GAMESETUP_FLAG_DEMO)) return &s_defaultSet;
    const LevelDescriptor* d = desc();
    return d ? setOf(d) : &s_defaultSet;
}

i32 lvLevelHasWeapon(i32 w) {
    const WeaponSet* set = lvGetWeaponSet();
    if (!set) return 0;
    // The count is capped at the size of the array, so an oversized count cannot make the loop
    // read past it.
    const i32 n = set->count < LV_WEAPON_SET_MAX ? set->count : LV_WEAPON_SET_MAX;
    for (i32 i = 0; i < n; ++i)
        if (set->weapons[i] == w) return 1;
    return 0;
}

// For kinds 2 and 64 the index is a slot: with a set of 5, 9 and 0, slot 1 gives 9, while slot 2
// gives -1 because 0 marks an empty slot. Other kinds return the index unchanged.
i32 lvMapWeaponIndex(i32 kind, i32 index) {
    if (kind != 2 && kind != 64) return index;
    const WeaponSet* set = lvGetWeaponSet();
    if (!set || index < 0 || index >= set->count || index >= LV_WEAPON_SET_MAX) return -1;
    // Setup flag bit 10 withholds the weapon of slot 0, except for kind 64 and in the special
    // level.
    if (index == 0 && (g_gameSetupCurrent.flags & (1u << 10)) && kind != 64 && g_gameRunningLevel != LEVEL_SPECIAL)
        return -1;
    return set->weapons[index] != 0 ? set->weapons[index] : -1;
}

const AmmoInfo* lvGetAmmoInfo(i32 weapon, i32 row) {
    if (row >= 0 && row < LV_AMMO_ROWS) {
        const i32 skill = g_gameSetupCurrent.skill;
        // A skill outside 0 to 2 reads the middle column, so row 11 then gives 10 rounds. Rows of
        // this table have no second count.
        s_ammo.amount = AMMO[row].amount[skill >= 0 && skill <= 2 ? skill : 1];
        s_ammo.second = 0;
        return &s_ammo;
    }
    if (row == -1 && weapon >= 0 && weapon < HELD_WEAPONS) {
        // The first two words of the gun's definition row.
        const GunDef* g = gunDef(heldWeaponGun(weapon, 1));
        if (!g) return nullptr;
        s_ammo.amount = g->fpModel;
        s_ammo.second = g->tpModel;
        return &s_ammo;
    }
    return nullptr;
}

// ---- Spawn types --------------------------------------------------------------------------------

void lvGetSpawnCharType(i32 index, i32* a, i32* b) {
    const LevelDescriptor* d = desc();
    const LvSpawnTypeList* t = d ? d->spawnTypes.get() : nullptr;
    i32 v = gameCharTypeFor(0, g_gameRunningLevel);
    // No list, or a list without pairs: the level's default type; an index outside the pairs
    // (-1 or any other) the list's own default.
    if (t && t->pairs && t->pairCount > 0) {
        v = index >= 0 && index < t->pairCount ? t->pairs[index].chrType : t->defaultType;
    }
    if (a) *a = v;
    if (b) *b = v;
}

const void* lvGetSpawnPairs() {
    const LevelDescriptor* d = desc();
    return d && d->spawnTypes ? d->spawnTypes->pairs.get() : nullptr;
}

// This is the stored count and does not look at the pair pointer, so check lvGetSpawnPairs for
// null before indexing.
i32 lvGetSpawnPairCount() {
    const LevelDescriptor* d = desc();
    return d && d->spawnTypes ? d->spawnTypes->pairCount : 0;
}

namespace {
// Adds up the spawn counts in word 19 instead of counting rows: two enabled matches with 3 and 2
// give 5. Disabled rows add nothing.
i32 countSpawns(i32 word, i32 value) {
    const LevelDescriptor* d = desc();
    if (!d) return 0;
    i32 n = 0;
    for (i32 i = 0; i < d->spawnDefCount; ++i) {
        const ChrSpawnDef& s = d->spawnDefs[i];
        if (s.i(word) == value && lvEntryEnabled(s.w[1])) n += s.i(19);
    }
    return n;
}
}  // namespace

i32 lvCountSpawnsOfType(i32 type) { return countSpawns(0, type); }
i32 lvCountSpawnsOfKey(i32 key) { return countSpawns(41, key); }

// Returns the words of the first row with this key, still inside the level data, or null. A later
// row with the same key is never reached.
const u32* lvFindMotionRow(u32 key) {
    const LevelDescriptor* d = desc();
    if (!d) return nullptr;
    for (i32 i = 0; i < d->motionCount; ++i)
        if (d->motionRows[i].w[0] == key) return d->motionRows[i].w;
    return nullptr;
}

// ---- Spawn pads ---------------------------------------------------------------------------------

i32 lvResolveSpawnPad(i32 pad) { return pad >= 0 ? pad : lvPickPadNearPlayer(static_cast<u32>(pad)); }

i32 lvPickSpawnPadDefault(const PropRecord* chrProp) { return lvPickSpawnPad(chrProp, 2); }

namespace {

i32 randomPad() {
    const i32 n = padGetCount();
    return n > 0 ? static_cast<i32>(randNext() % static_cast<u32>(n)) : -1;
}

i32 spawnRowPad(const LvSpawnPadRow& r) {
    // Ids above 9000 name second pads, which the id search finds as well.
    return padFindIndexById(r.i(1));
}

bool padOccupied(i32 pad, const PropRecord* self) {
    // An unresolved pad counts as occupied, so the search in lvPickSpawnPad moves on to the next
    // candidate.
    if (pad < 0) return true;
    for (PropRecord* c = chrActiveFirst(); c; c = chrActiveNext(c))
        if (c != self && chrIsAtPad(c, pad)) return true;
    return false;
}

}  // namespace

i32 lvPickSpawnPad(const PropRecord* chrProp, u32 mask) {
    const LevelDescriptor* d = desc();
    if (d && d->spawnPadCount > 0) {
        i32 n = 0;
        for (i32 i = 0; i < d->spawnPadCount && n < MAX_SCRATCH; ++i) {
            const LvSpawnPadRow& r = d->spawnPadRows[i];
            // Every bit of the mask must be present in the row: mask 6 rejects a row that has only
            // bit 2.
            if (lvEntryModeOk(r.w[0]) && (r.w[2] & mask) == mask) s_scratch[n++] = i;
        }
        if (n == 0) return randomPad();
        // Starts at a random candidate and goes round once, so a free pad is found if there is
        // one, without always favouring the first rows.
        const i32 start = static_cast<i32>(randNext() % static_cast<u32>(n));
        i32 k = start;
        do {
            const i32 pad = spawnRowPad(d->spawnPadRows[s_scratch[k]]);
            if (!padOccupied(pad, chrProp)) return pad;
            k = (k + 1) % n;
        } while (k != start);
        // With every candidate taken, one is drawn at random anyway, so the caller may get a pad
        // where another character stands.
        return spawnRowPad(d->spawnPadRows[s_scratch[randNext() % static_cast<u32>(n)]]);
    }
    if (g_gameRunningLevel == LEVEL_SPECIAL) {
        if (padGetCount() <= 0) return -1;
        i32 pad = randomPad();
        // The redraws are capped at 1000 so that a level with few or no active pads cannot hang
        // here. The last draw is returned even if it is inactive.
        for (i32 i = 0; i < 1000 && !(g_pads.main[pad].flags & PAD_FLAG_ACTIVE); ++i) pad = randomPad();
        return pad;
    }
    return randomPad();
}

// The low byte is the least distance if bit 30 is set, the next byte the greatest if bit 29 is
// set, and bits 25 to 28 limit the direction. For example 0xE0000A05 asks for a pad 5 to 10 units
// away in any direction. Zero is returned when nothing fits.
i32 lvPickPadNearPlayer(u32 r) {
    const i32 padCount = padGetCount();
    if (padCount <= 0) return 0;
    PlayerRecord* player = playerGet(0);
    // With more than one player, the second is chosen about half the time.
    if (lvGetNumPlayers() > 1 && (randNext() & 0xFFFF) / 65535.0f <= 0.5f) player = playerGet(1);
    f32 pos[3], dir[3];
    if (!playerGetPlacement(player, pos, dir)) return 0;
    const f32 minD = (r & (1u << 30)) ? static_cast<f32>(r & 0xFF) : 0.0f;
    const f32 maxD = (r & (1u << 29)) ? static_cast<f32>((r >> 8) & 0xFF) : 0.0f;
    bool dirTest = false, behind = (r & (1u << 25)) != 0;
    f32 threshold = 0.0f;
    if (r & (1u << 26)) dirTest = true, threshold = 0.0f;
    if (r & (1u << 27)) dirTest = true, threshold = 0.71f;
    // Later tests overwrite earlier ones, so the narrowest cone wins. Against a unit direction,
    // 0.71 is about 45 degrees off the view and 0.96 about 16.
    if (r & (1u << 28)) dirTest = true, threshold = 0.96f;
    const i32 p = playerGetPad(player) < 0 ? 0 : playerGetPad(player);
    const i32 steps = padCount / 2;
    for (i32 i = 0; i < (steps > 0 ? steps : 1); ++i) {
        i32 k = (i & 1) ? p + i : p - i;
        // The remainder of a negative number is negative in C++, hence the second step: with 10
        // pads, -3 becomes 7 and 12 becomes 2.
        k = ((k % padCount) + padCount) % padCount;
        const PadRecord& pad = g_pads.main[k];
        const f32 dx = pad.x - pos[0], dy = pad.y - pos[1], dz = pad.z - pos[2];
        const f32 d2 = dx * dx + dy * dy + dz * dz;
        // Distances are compared squared, which leaves the square root to pads that pass and need
        // a direction test.
        if (d2 < minD * minD || d2 > maxD * maxD) continue;
        if (dirTest || behind) {
            f32 v[3] = {dx, dy, dz};
            // A pad almost exactly at the player's position has no usable direction. Its vector
            // stays unscaled, which avoids dividing by zero and leaves a dot product close to 0.
            if (d2 > 1e-7f) {
                const f32 inv = 1.0f / std::sqrt(d2);
                for (f32& c : v) c *= inv;
            }
            const f32 dot = v[0] * dir[0] + v[1] * dir[1] + v[2] * dir[2];
            if (dirTest && dot < threshold) continue;
            if (behind && dot > 0.0f) continue;
        }
        return pad.id;
    }
    return 0;
}
