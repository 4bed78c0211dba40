// Character spawn and set-up: the object from the body's model at a pad or a position, the
// record bound to it and filled from the body tables, and the definition applied last.
#include "character/chrrecord.h"
#include "character/damage.h"
#include "character/chrscriptmove.h"
#include "character/chrmove.h"

#include "core/lang.h"
#include "core/rand.h"
#include "enemy/ai.h"
#include "enemy/aichr.h"
#include "enemy/aicore.h"
#include "enemy/aipopulation.h"
#include "enemy/aisense.h"
#include "enemy/spawngen.h"
#include "fx/fxchr.h"
#include "game/game.h"
#include "game/save.h"
#include "lv/lvdesc.h"
#include "lv/lvplace.h"
#include "model/ob.h"
#include "model/obinstance.h"
#include "platform/win32_log.h"
#include "props/prop.h"
#include "props/propinstance.h"
#include "weapon/gun.h"
#include "world/pad.h"

#include <cfloat>
#include <cstring>

namespace {

// Builds a character on a slot's record in fixed steps. chrSpawn creates the object from the
// body's model, links it with the record and calls chrSetup, which clears what an earlier
// character left in the slot and ends in chrSetupTuning for the values taken from the body tables.
// chrApplyDef then lays the definition in chr->def over the result, so it has to run last: a later
// chrSetup would wipe its flags, behaviour and ranges.
constexpr u32 SPAWN_OBJECT_FLAGS = 0x161;
constexpr u32 SPAWN_PLAYER_FLAG = 0x10000000;
constexpr u32 SETUP_OBJECT_FLAGS = 0x40001071;
constexpr u32 DEF_FLAGS_A_MASK = 0xbe008000;
constexpr u32 BEHAVIOUR_START = 1u << 3;
constexpr u32 BEHAVIOUR_GUARD_POST = 0x20100;  // bits 8 and 17
constexpr i32 ANIM_RUN = 73, ANIM_STAND = 54, ANIM_STAND_SAD = 725, ANIM_APE_RELAX = 953;
constexpr u32 HEADER_NO_LODS = 0x8000;
constexpr i32 LEVEL_NO_LODS = 81;
constexpr u32 GAMESETUP_NO_PLAYER = 1u << 29;
constexpr u32 INSTANCE_SPAWN_BITS = 0xe000;
constexpr u32 FRAME_FLAG_SPAWNED = 0x80;

// ChrSpawnDef bytes the set-up reads.
constexpr i32 DEF_WEAPON = 16 / 4, DEF_BEHAVIOUR_LO = 24 / 4, DEF_BEHAVIOUR_HI = 28 / 4, DEF_GUARD_PAD = 56 / 4,
              DEF_FLAGS_A = 60 / 4, DEF_FLAGS_B = 64 / 4, DEF_FLAGS_C = 68 / 4, DEF_GROUPS = 92 / 4,
              DEF_ALARM_ZONE = 108 / 4, DEF_SENSE_RANGE = 172 / 4, DEF_VIEW_COS = 176 / 4, DEF_FIRE_A = 192 / 4,
              DEF_ONE = 196 / 4, DEF_FIRE_B = 200 / 4, DEF_FIRE_A_VALUE = 204 / 4, DEF_FIRE_B_VALUE = 208 / 4,
              DEF_FIRE_B_VALUE2 = 212 / 4, DEF_FLOAT220 = 220 / 4;

// The definition of every character outside story games: it starts in the default
// behaviour and overrides nothing.
ChrSpawnDef makeDefaultDef() {
    // Zeroed words already mean no flags, no groups and no guard pad. Words such as the weapon
    // index and the two range overrides need a value of their own, because zero there would be
    // taken as weapon 0 or a range of 0.0.
    ChrSpawnDef d{};
    d.w[2] = static_cast<u32>(-1);
    d.w[DEF_WEAPON] = static_cast<u32>(-1);
    d.w[DEF_BEHAVIOUR_LO] = BEHAVIOUR_START;
    d.w[DEF_ALARM_ZONE] = static_cast<u32>(-1);
    d.w[DEF_SENSE_RANGE] = d.w[DEF_VIEW_COS] = CHR_DEF_NONE_BITS;
    const f32 one = 1.0f;
    // chrApplyDef copies this float over two AI words that chrSetup starts at 1.0, so 1.0 here
    // leaves them unchanged.
    std::memcpy(&d.w[DEF_ONE], &one, sizeof one);
    return d;
}
const ChrSpawnDef s_defaultDef = makeDefaultDef();

bool storyGame() { return g_gameSetupCurrent.gameMode == 2; }
// Players hold the lowest slots: with playerCount 2, slots 0 and 1 are players and slot 2 is not.
// A negative slot would pass too, so check the range first, as chrSpawn does.
bool playerSlot(i32 slot) { return slot < g_gameSetupCurrent.playerCount; }

void setBodyRowHeight(i32 body, f32 height) {
    if (body >= 0 && body < CHR_BODIES) g_chrBodies[body].height = height;
}

// Picks the starting animation by the animation number of the model's definition; numbers without
// a case start none. Needs chr->slot set, since player slots run where others stand.
void firstAnimation(ChrRecord* chr, PropRecord* object, const ChrBodyRow* row) {
    ModelInstance* in = object->model.get();
    const PropDef* def = propGetDef(row->model);
    if (!in || !def) return;
    switch (def->animation) {
    case 0: obInitAnim(in, playerSlot(chr->slot) ? ANIM_RUN : ANIM_STAND, playerSlot(chr->slot) ? 2.0f : 1.0f); break;
    case 1:
    case 21: obInitAnim(in, (row->kindBits & 0x800) ? ANIM_STAND_SAD : ANIM_STAND, 1.0f); break;
    case 10: obInitAnim(in, ANIM_APE_RELAX, 1.0f); break;
    default: break;
    }
}

void makeLowerDetail(PropRecord* object, const ChrBodyRow* row) {
    ModelInstance* in = object->model.get();
    if (!in || !in->model) return;
    if (g_gameSetupCurrent.level == LEVEL_MENUS || (g_gameSetupCurrent.flags & GAMESETUP_NO_PLAYER) ||
        (in->model->flags & HEADER_NO_LODS) || g_gameSetupCurrent.level == LEVEL_NO_LODS)
        return;
    const i32 lods[2] = {row->lodModel1, row->lodModel2};
    for (i32 k = 0; k < 2; ++k) {
        // The first -1 or failed instance ends the loop, so lowerDetail2 is never filled here
        // without lowerDetail1.
        if (lods[k] == -1) break;
        ModelInstance* lod = propMakeModelInstance(object, lods[k]);
        if (!lod) break;
        if (k == 0) in->lowerDetail1 = lod;
        else in->lowerDetail2 = lod;
    }
}

f32 defFloat(const ChrSpawnDef* def, i32 word) { return def->f(word); }

}  // namespace

const void* chrDefaultDef() { return &s_defaultDef; }

// Every check and the object creation come before the first write to the record, so a null return
// leaves the slot's record as it was.
PropRecord* chrSpawn(i32 body, i32 chrType, i32 slot, f32 x, f32 y, f32 z, f32 yaw, i32 padId, i32, i32 variant,
                     u32 handle) {
    if (body < 0 || body >= CHR_BODIES) {
        static bool logged = false;
        if (!logged) logPrintf("chrSpawn: body %d is outside the body table\n", body);
        logged = true;
        return nullptr;
    }
    if (slot < 0 || slot >= chrRecordCount()) return nullptr;
    const ChrBodyRow* row = &g_chrBodies[body];

    // A pad that is found replaces both the position and the yaw passed in; with a negative id, or
    // one that is not found, the caller's values stand.
    const PadRecord* pad = padId > -1 ? padFindById(padId) : nullptr;
    f32 position[3] = {x, y, z};
    f32 rotation[3] = {0.0f, yaw, 0.0f};
    i32 spawnPad = -1;
    if (pad) {
        position[0] = pad->x, position[1] = pad->y, position[2] = pad->z;
        rotation[1] = pad->angle;
        // Stays -1 without a pad, which later tells chrSetup to search for the nearest one.
        spawnPad = (pad->flags & PAD_FLAG_SECOND) ? padFindIndexById(padId) : padGetNumber(pad);
    }

    const u32 type = propDefGetType(row->model);
    if (type != PROP_TYPE_CHR) {
        // The record hangs off a character object only: a model of another type makes none.
        static bool logged = false;
        if (!logged) logPrintf("chrSpawn: definition %d of body %d is not a character (type %#x)\n", row->model, body, type);
        logged = true;
        return nullptr;
    }
    PropRecord* object = propCreateOfType(type, row->model, position, rotation, nullptr, 0, handle);
    if (!object) return nullptr;
    ChrRecord* chr = &chrRecords()[slot];
    object->flags |= SPAWN_OBJECT_FLAGS;
    if (playerSlot(slot)) object->flags |= SPAWN_PLAYER_FLAG;
    object->typeRange = 0.25f;
    if (ModelInstance* in = object->model.get()) in->partMask |= INSTANCE_SPAWN_BITS;
    object->extraModel = nullptr;
    // Must be set before chrSetup, which copies maxHealth into health.
    object->maxHealth = 1.0f;
    object->frameFlags |= FRAME_FLAG_SPAWNED;
    object->baseModel = object->model.get();
    object->ext = chr;

    chr->body = static_cast<i16>(body);
    // chrSetup works from obj, slot, body and type, so they are filled in before it is called.
    // Without obj it would skip the health, the object flags and the starting positions.
    chr->obj = object;
    chr->slot = slot;
    chrBindSlot(slot, object);  // the movement state of the slot starts clear
    chr->type = static_cast<i16>(chrType);
    chr->altType = 0;
    chr->loopSound = -1;
    chr->defFloat220[0] = chr->defFloat220[1] = 0.0f;
    chr->aimHeading = -999.0f;
    chr->aimSettled = 1;
    chr->side = 0;
    // Outside story games player slots need the default definition from here, because chrSetup
    // assigns it to the other slots only. In a story game a player slot keeps the pointer it
    // already had.
    if (!storyGame()) chr->def = &s_defaultDef;
    else if (!playerSlot(slot)) chr->altType = static_cast<u32>(chrTypeIsSpecial(chrType));
    chr->nameText = textGet(row->nameTextId);
    chr->spawnPad = pad ? padGetNumber(pad) : -1;
    fxChrInit(chr);
    chr->curPad = spawnPad;
    // The second argument asks for the nearest-pad search only when no pad was given; otherwise
    // curPad from the line above is kept.
    chrSetup(chr, spawnPad == -1);

    const ModelInstance* in = object->model.get();
    const f32 scale = in && in->model ? obGetScale(in->model.get()) : 1.0f;
    chr->modelScale = chr->modelScale2 = scale;
    setBodyRowHeight(body, 1.8f * scale);  // every later reader of the body sees this height
    chr->headPos[0] = object->position[0];
    // row points into the table that setBodyRowHeight has just written, so this is the scaled
    // height: with scale 1.0 and the object at y 10, the head is at 11.8.
    chr->headPos[1] = object->position[1] + row->height;
    chr->headPos[2] = object->position[2];

    if (ModelInstance* m = object->model.get()) {
        if (row->variantCount < 2) {
            m->partMask = 1;
        } else {
            // A variant past the skins would shift past the mask: it wraps round the skins.
            const u32 count = static_cast<u32>(row->variantCount);
            // A negative variant asks for a random skin. With 3 skins, a request of 4 gives v 1
            // and a part mask of 2.
            const u32 v = variant < 0 ? randNext() % count : static_cast<u32>(variant) % count;
            m->partMask = 1u << v;
            chr->variant = static_cast<u8>(v);
        }
        object->frameFlags |= FRAME_FLAG_SPAWNED;
    }
    makeLowerDetail(object, row);
    firstAnimation(chr, object, row);
    if (g_gameSetupCurrent.level == LEVEL_MENUS) chr->attachment = nullptr;
    return object;
}

// Puts the whole record into its starting state; obj, slot, body and type must be set before. A
// nonzero findPad replaces curPad, zero keeps it.
void chrSetup(ChrRecord* chr, i32 findPad) {
    PropRecord* object = chr->obj.get();
    chrResetInventory(chr);
    if (object) {
        object->health = object->maxHealth;
        object->flags |= SETUP_OBJECT_FLAGS;
        object->mirrorModes = 0x80000000u;
        object->placeFlags |= 2;
    }
    chr->genLink = nullptr;
    chr->msgHandler = nullptr;
    chr->skillValue = damageChrSkillValue();
    chr->footprints[0] = chr->footprints[1] = 0;
    chr->fallStartHeight = 0.0f;
    chr->overlayAnim = 0;
    chr->showGunRequest = 0;
    chr->word404 = 0;
    chr->words424[0] = chr->words424[1] = 0;
    // The event this slot last posted and when: a new character posts its own.
    std::memset(chr->words2016, 0, sizeof chr->words2016);
    chr->word40 = 0;
    chr->engaged = 0;
    chr->moveMode = CHR_MOVE_FORWARDS;
    chr->useRecord = nullptr;
    // Without loaded pads or without an object there is nothing to measure from, and the character
    // gets pad 1.
    if (findPad) chr->curPad = g_pads.main && object ? padFindNearest(object->position, 0.0f) : 1;

    chr->prevPad = -1;
    chr->destPad = -1;
    chr->zoneStepsLeft = chr->crossStepsLeft = 0;
    chr->routeFollower.progress = chr->routeFollower.valid = 0;
    chr->routeFollower.plannedFrom = chr->routeFollower.nextWaypoint = -1;

    chr->behaviour[0] = chr->pendingBehaviour[0] = BEHAVIOUR_START;
    chr->behaviour[1] = chr->pendingBehaviour[1] = 0;
    chr->prevBehaviour[0] = chr->prevBehaviour[1] = chr->savedBehaviour[0] = chr->savedBehaviour[1] = 0;
    chr->step = chr->prevStep = chr->savedStep = 0;
    chr->behaviourTime = chr->stepTime = 0.0f;

    chr->flags1 = chr->flags2 = chr->flags3 = 0;
    chr->target = nullptr;
    chr->targetDistSq = chr->turnDiff = chr->moveTurnDiff = 0.0f;
    chr->switchProp = nullptr;
    chr->speedNow = chr->fallSpeed = chr->headHeight = 0.0f;
    chr->timers[0] = chr->timers[1] = 0.0f;
    chr->timers[3] = 60.0f;
    chr->accuracyClass = chrBodyGetAccuracyClass(chr->body);
    if (object) {
        // The last, eye and look positions start at the object, so that nothing is measured from
        // where the slot's previous character stood.
        std::memcpy(chr->lastPos, object->position, sizeof chr->lastPos);
        std::memcpy(chr->eyePos, object->position, sizeof chr->eyePos);
        std::memcpy(chr->lookPos, object->position, sizeof chr->lookPos);
    }
    // No floor is known yet: the largest float goes with the null floor pointers.
    chr->floorHeight = FLT_MAX;
    chr->floor = chr->floorExtra = nullptr;
    chr->groupMask = 0;
    std::memset(chr->linkHandles, 0, sizeof chr->linkHandles);
    std::memset(chr->scriptLists, 0, sizeof chr->scriptLists);

    // Values the AI core and the behaviours start from.
    chr->senseTick = -600;
    chr->senseHandle = -1;
    chr->senseCounters[0] = chr->senseCounters[1] = 0;
    chr->probeTick = -600;
    chr->probeFlags = chr->probeWord = 0;
    // Covers aiWords 0 to 8 only; the later words that need a start value are set one by one
    // below.
    chrScriptMoveReset(chr);
    chr->aiWords[10] = static_cast<u32>(-3);
    chr->aiWords[12] = 0;
    chr->aiWords[13] = static_cast<u32>(-1);
    chr->aiWords[14] = chr->aiWords[15] = 0;
    chr->aiWords[16] = static_cast<u32>(-1000);
    chr->aiWords[17] = 0;
    const f32 sixty = 60.0f;
    // The AI words are plain 32-bit integers, so a float goes in by its bits: 60.0 is stored as
    // 0x42700000. A cast would store the integer 60, which reads back as a tiny float.
    std::memcpy(&chr->aiWords[18], &sixty, sizeof sixty);
    chr->aiWords2876[0] = chr->aiWords2876[1] = static_cast<u32>(-999);
    chr->aiWords2876[2] = static_cast<u32>(-1);
    const f32 largest = FLT_MAX, one = 1.0f;
    std::memcpy(&chr->aiWords2876[3], &largest, sizeof largest);
    std::memcpy(&chr->aiWords2876[4], &one, sizeof one);
    std::memcpy(&chr->aiWords2876[5], &one, sizeof one);
    chr->msgStats[0] = static_cast<u32>(-1);
    // Signed markers are cast into unsigned words here, so a reader has to cast back to i32 before
    // comparing with -666.
    for (i32 i = 2; i < 7; ++i) chr->msgStats[i] = static_cast<u32>(-666);
    chr->words2664[2] = chr->words2664[3] = 0;
    chr->hiddenParts = 0;
    chr->heavyHits = 0;
    chr->meleeHits = 0;
    std::memset(chr->bytes2702, 0, sizeof chr->bytes2702);
    chr->ticks2768[0] = chr->ticks2768[1] = -666;
    chr->words2784[0] = chr->words2784[1] = 0;
    chr->words2980[0] = chr->words2980[1] = 0;
    chr->word3032 = -1;
    chr->word3036 = 0;
    chr->word3052 = 1;
    chr->words3068[2] = chr->words3068[3] = chr->words3068[4] = 0;
    chr->words3068[5] = static_cast<u32>(-1);
    chr->words3520[2] = 0;
    chr->woundLevel = 0.0f;
    chr->words2140[0] = 0;
    chr->words2140[1] = static_cast<u32>(-1);
    chr->word2152 = 0;
    chr->bytes2160[1] = chr->bytes2160[2] = 0;
    chr->workFloat = 0.0f;
    chr->slowClock = 0.0f;

    // Drops the definition of every slot that is not a player's. A story character therefore has
    // none after set-up, and chrApplyDef does nothing until the caller has assigned one.
    if (!playerSlot(chr->slot)) {
        chr->def = nullptr;
        if (!storyGame()) chr->def = &s_defaultDef;
    }
    if (ModelInstance* in = object ? object->model.get() : nullptr) {
        // The sizes count 32-bit words from the start of each track, 36 and 40 bytes, so they
        // depend on the layout of the instance's fields.
        std::memset(&in->trackA, 0, 9 * sizeof(u32));
        std::memset(&in->trackB, 0, 10 * sizeof(u32));
    }
    for (i32 s = 0; s < 6; ++s) chr->attachModels[s] = chrTypeAttachment(chr->type, s);
    // Only a type with an attachment would make an attachment object here; none has one.
    aiPairClearSlot(chr->slot);
    chrSetupTuning(chr);
    chr->routeFollower.distance = 1.0e9f;
}

// Fills the values that depend on the body, so chr->body must be valid. It also resets the sense
// range, the view cosine and the fire overrides, which chrApplyDef may change afterwards.
void chrSetupTuning(ChrRecord* chr) {
    const i32 body = chr->body;
    chr->runSpeed = chrBodyGetRating(body);
    chrSetMoveSpeed(chr->obj.get(), chr->runSpeed);
    chr->walkSpeed = chrBodyGetWalkSpeed(body);
    chr->speedAccel = 0.25f;
    chr->turnRate = 6.5f;
    // The cosine of 30 degrees.
    chr->viewCos = 0.866f;
    chr->defWord168 = 0;
    chr->senseRange = chr->senseRangeBase = chrBodyGetSenseRange(body);
    chr->viewCosBase = chr->viewCos;
    // Taken before the kind test below can force walkSpeed to 1.0, so it keeps the speed from the
    // body table.
    chr->homeWalkSpeed = chr->walkSpeed;
    chr->presenceEvent = -1;
    chr->passage = nullptr;
    chr->passagePad = -1;
    chr->targetKind = 0;
    chr->homePadIdx = -1;
    chr->homeValid = 0;
    // Has to come before the walk speed test and chrFollowReset, which both read it.
    chr->kind = chrBodyRow(body)->kindBits;
    chr->presenceCountA = 0;
    // Handle 0, for a record without an object, gives a speech block without an owner.
    chrSpeechReset(&chr->speech, chr->obj ? chr->obj->handle : 0);
    chr->tuning24 = chrBodyGetTuning24(body);
    chr->lastLoudTick = -10000;
    std::memset(chr->shake, 0, sizeof chr->shake);
    if (chr->kind & 0x30) chr->walkSpeed = 1.0f;
    std::memset(chr->provokers, 0, sizeof chr->provokers);
    chr->squad = nullptr;
    chr->drugLevel = 0.0f;
    chr->drugSource = 0;
    chr->gunPoseAnim = 0;
    chr->ragdoll = nullptr;
    chr->lastSpeechTick = -1000;
    chr->lastSpeechCat = 0;
    chr->fire = ChrFireOverrides{};
    chr->fire.lastPair[0] = -1;
    chr->fire.lastPair[1] = 0;
    chrFollowReset(chr->obj.get());
}

void chrFollowReset(PropRecord* object) {
    ChrRecord* chr = chrRecordOf(object);
    // Compares the whole word, not a bit: a kind of 0x800 with any other bit set is left out, and
    // its follow words stay as they are.
    if (!chr || (chr->kind != 0x800 && chr->kind != 0x200000)) return;
    chr->follow[0] = -1000;
    chr->follow[1] = 0;
    chr->follow[2] = -1000;
}

// Sets the weapon and gives ammunition for both of its ammo types, 1000 for the first and 10 for
// the second.
void chrEquipWeapon(ChrRecord* chr, i32 heldRow) {
    chr->weapon = heldRow;
    gunAddAmmo(chr, gunAmmoType(heldRow), 1000);
    gunAddAmmo(chr, gunSecondAmmoType(heldRow), 10);
}

// Without a definition this does nothing. Most flags are only added, so applying a second
// definition does not take back what the first one set; chrSetup does that.
void chrApplyDef(ChrRecord* chr) {
    const ChrSpawnDef* def = static_cast<const ChrSpawnDef*>(chr->def.get());
    if (!def) return;
    PropRecord* object = chr->obj.get();
    const u32 a = def->w[DEF_FLAGS_A], b = def->w[DEF_FLAGS_B], c = def->w[DEF_FLAGS_C];
    // Bits 15, 25 to 29 and 31 go over unchanged. The tests below translate single bits instead:
    // bit 20 of the same word becomes 0x800 in flags3.
    chr->flags1 |= a & DEF_FLAGS_A_MASK;
    if (a & (1u << 20)) chr->flags3 |= 0x800;
    if (b & (1u << 12)) chr->flags3 |= 0x400;
    if (b & (1u << 13)) chr->flags3 |= 0x1000;
    if (b & (1u << 16)) chr->flags2 |= 0x20;
    if (b & (1u << 17)) chr->flags3 |= 0x2000;
    if (b & (1u << 18)) chr->fire.fireFlags |= 0x4000;
    if (b & (1u << 23)) chr->fire.fireFlags |= 0x10000;
    if (b & (1u << 30)) chr->fire.fireFlags |= 0x1000000;
    // The one flag here that clears something: both chrSpawn and chrSetup set bit 5 of the object
    // flags, so this has effect only after them.
    if ((b & (1u << 21)) && object) object->flags &= ~0x20u;
    if (b & (1u << 28)) chr->flags3 |= 0x80000;
    if (c & 1) chr->fire.fireFlags |= 0x8000000;
    chr->alarmZone = def->i(DEF_ALARM_ZONE);

    // Only the low 16 bits of the word count, and for the pose below only the low 8: 0x00010003
    // gives a count of 3.
    chr->fire.count[0] = static_cast<u16>(def->w[DEF_FIRE_A] & 0xffff);
    chr->fire.countValue[0] = def->w[DEF_FIRE_A_VALUE];
    chr->fire.pose[0] = static_cast<u8>(def->w[DEF_FIRE_B] & 0xff);
    chr->fire.poseValue[0][0] = def->w[DEF_FIRE_B_VALUE];
    chr->fire.poseValue[0][1] = def->w[DEF_FIRE_B_VALUE2];

    // A weapon index outside the level's weapon set (or no set) leaves the character unarmed.
    const i32 index = def->i(DEF_WEAPON);
    const WeaponSet* set = lvGetWeaponSet();
    // A save with a checkpoint also leaves weapon 0 here, even when the index is good. The index
    // must be below LV_WEAPON_SET_MAX as well, whatever count the set claims.
    if (index == -1 || saveHasCheckpoint() || !set || index < 0 || index >= set->count ||
        index >= LV_WEAPON_SET_MAX)
        chr->weapon = 0;
    else
        chrEquipWeapon(chr, set->weapons[index]);

    // Written straight into the current behaviour, over the start value from chrSetup; the pending
    // one is not touched.
    chr->behaviour[0] = def->w[DEF_BEHAVIOUR_LO];
    chr->behaviour[1] = def->w[DEF_BEHAVIOUR_HI];
    chr->step = 0;
    const i32 guard = def->i(DEF_GUARD_PAD);
    // Both 0 and -1 stand for no guard pad. The default definition has 0 here.
    chr->homePad = guard != 0 && guard != -1 ? padFindIndexById(guard) : -1;
    chr->moveMode = CHR_MOVE_FORWARDS;
    // Either of the two bits is enough. homePad has to be resolved first, since an id that matches
    // no pad must not register a post.
    if ((chr->behaviour[0] & BEHAVIOUR_GUARD_POST) && chr->homePad != -1 && object)
        aiGuardPostAdd(chr->homePad, object->handle);
    // A zero word joins no group and keeps the empty mask from chrSetup.
    if (def->w[DEF_GROUPS]) {
        aiGroupsAdd(object);
        chr->groupMask = def->w[DEF_GROUPS];
    }
    const char* name = aiBehaviourName(chr->behaviour[0], chr->behaviour[1]);
    chr->debugLetter[0] = name && *name ? name[0] : 0;

    // The pattern of the most negative float means no override: compare the bits.
    if (def->w[DEF_SENSE_RANGE] != CHR_DEF_NONE_BITS)
        chr->senseRange = chr->senseRangeBase = defFloat(def, DEF_SENSE_RANGE);
    if (def->w[DEF_VIEW_COS] != CHR_DEF_NONE_BITS) chr->viewCosBase = chr->viewCos = defFloat(def, DEF_VIEW_COS);
    // Unlike the two overrides above, this has no pattern for none: it is copied every time, and
    // the default definition gives 0.0.
    chr->defFloat220[0] = chr->defFloat220[1] = defFloat(def, DEF_FLOAT220);
    const f32 one = defFloat(def, DEF_ONE);
    std::memcpy(&chr->aiWords2876[4], &one, sizeof one);
    std::memcpy(&chr->aiWords2876[5], &one, sizeof one);
}

// The level's characters come from its spawn generators: each due one makes its first
// character at once.
void chrPlaceLevel() { spawnGeneratorsPlace(); }
