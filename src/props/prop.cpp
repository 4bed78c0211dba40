/*
 * Keeps the game's objects in one fixed array and takes their records from creation to release.
 * propCreate finds the type in the definition and goes through propCreateOfType, propInitRecord
 * and propAllocRecord: a slot is claimed, filled with defaults, then handed to the type's create
 * handler and the definition's create function. propFree runs the type's free handler, then
 * propRelease cuts the record's ties and leaves the slot for reuse. All of them share the
 * counters, serial and active list in g_propCore. A new level calls propReset, which ends in
 * propRestart; propRestart alone empties the array but keeps the definitions.
 */
#include "props/propint.h"

#include "bg/bg.h"
#include "character/chr.h"
#include "game/game.h"
#include "game/save.h"
#include "model/ob.h"
#include "model/obhit.h"
#include "model/obinstance.h"
#include "anim/anim.h"
#include "core/rand.h"
#include "enemy/aiprop.h"
#include "fx/fxemitter.h"
#include "fx/fxprop.h"
#include "game/gameticks.h"
#include "lv/lvservices.h"
#include "platform/win32_log.h"
#include "props/motion.h"
#include "props/nullmod.h"
#include "props/propaction.h"
#include "props/propmodel.h"
#include "props/propvel.h"
#include "sound/sound.h"
#include "weapon/shotprop.h"

#include <cfloat>
#include <cstring>

// Slots from mark upward have not been handed out since the last restart. freeCount counts the
// slots below mark that carry PROP_FLAG_FREE, so whoever sets or clears that flag has to adjust
// the count too.
PropCore g_propCore;

namespace {
PropRecord s_props[PROP_MAX];
}  // namespace

PropPointMarks g_propPointMarks = {s_props, {}};

void propJetSlotsReset() {}

// A new level: the definition rows go back to static ones (the last level's models and
// skeleton records went with its memory) before module hook 1 reads the prop table.
void propReset() {
    g_propCore.records = s_props;
    // The menus get 20 slots of the same array. Set before propRestart, which keeps a capacity
    // that is not 0.
    g_propCore.capacity = g_gameSetupCurrent.level == LEVEL_MENUS ? 20 : PROP_MAX;
    propRoomListsReset();
    propGeomPoolDrop();
    propDefsClear();
    nullmodReset();
    propCallModuleHook(1, 0);
    propRestart();
}

// The records go with the instance pool, which the model module empties before this hook.
void propRestart() {
    g_propCore.records = s_props;
    // Only needed when no propReset came first, as when propAllocRecord finds no records and
    // restarts by itself.
    if (g_propCore.capacity == 0) g_propCore.capacity = PROP_MAX;
    propRoomListsReset();
    // Wiped outright: no free handler runs and no ties are cut. Zeroed records carry no
    // PROP_FLAG_FREE, which agrees with mark and freeCount both going to 0.
    std::memset(s_props, 0, sizeof s_props);
    std::memset(g_propPointMarks.mark, 0, sizeof g_propPointMarks.mark);
    g_propCore.mark = 0;
    g_propCore.freeCount = 0;
    // Starts at 1, never 0, so even slot 0 gets a nonzero handle: its first one is 1. Numbering
    // repeats after a restart, so a handle kept across one can match a new record.
    g_propCore.serial = 1;
    g_propCore.activeHead = nullptr;
    g_propCore.activeCount = 0;
    propCallbackListsReset();
    propIterResetAll();
    nullmodRestart();
    propCallModuleHook(0, 0);
    propVelReset();
    propGeomPoolReset();
    propActionsRestart();
    // With this handler registered, propCreateOfType does not give characters the default matrix
    // callback.
    propRegisterHandler(PROP_TYPE_CHR, PROP_SLOT_MATRIX, chrMatrixHandler);
}

// The early tick's room step: the collision lists follow the props' rooms.
void propAssignRooms() { propRebuildRoomLists(); }
void propStreamUpdate() {}

namespace {
constexpr u32 PROP_SERIAL_MAX = 0x3FFFFF;
constexpr u32 PROP_FLAGS_ROOM_OBJECT = 0x1061;   // visible, hit by rays, collides, rotation changed
constexpr u32 PROP_FLAGS_OBJECT = 0x1161;        // and pose frozen
constexpr u32 PROPDEF_FLAG_KEEP_CHECKPOINT = 0x100000;
constexpr u32 PROPDEF_FLAG_COPY_29 = 0x4000000;
bool s_capacityReported;

// Wraps from 0x3FFFFF to 1, skipping 0, so the serial stays within the low bits of a handle.
void propAdvanceSerial() { g_propCore.serial = g_propCore.serial >= PROP_SERIAL_MAX ? 1u : g_propCore.serial + 1u; }

// Takes the record off the singly linked active list. propIterUnlink comes first, while p->next
// still leads onward. The count drops only if the record is found, so one that was not on the list
// changes nothing there.
void propActiveUnlink(PropRecord* p) {
    propIterUnlink(p);
    PropCore& c = g_propCore;
    if (c.activeHead == p) {
        c.activeHead = p->next;
        --c.activeCount;
    } else {
        for (PropRecord* q = c.activeHead; q; q = q->next.get())
            if (q->next.get() == p) {
                q->next = p->next;
                --c.activeCount;
                break;
            }
    }
    p->next = nullptr;
}

}  // namespace

// Claims a slot and returns it zeroed except for handle and level id, or null if the definition or
// handle is out of range or the array is full. A fixedHandle picks its own slot and evicts a live
// record there; 0 takes the lowest free slot, else the one at mark.
PropRecord* propAllocRecord(i32 definition, u32 fixedHandle) {
    PropCore& c = g_propCore;
    if (!c.records) propRestart();
    if (definition < 0 || definition >= PROPDEF_COUNT) {
        logPrintf("propAllocRecord: definition %d is outside the table\n", definition);
        return nullptr;
    }
    PropRecord* p = nullptr;
    i32 index = -1;
    if (fixedHandle) {
        saveSetRestoring(1);  // a record re-created under its saved handle (nothing outside a restore)
        index = static_cast<i32>(fixedHandle >> PROP_HANDLE_SHIFT);
        if (index >= c.capacity) {
            logPrintf("propAllocRecord: handle %08x is outside the %d records\n", fixedHandle, c.capacity);
            return nullptr;
        }
        p = &c.records[index];
        // A slot below mark is either live, and freed here, or already free. Both ways it ends up
        // flagged and counted, and the decrement takes it back out of the count.
        if (index < c.mark) {
            if (propRecordLive(p)) propFree(p);  // its release counts it free
            if (p->flags & PROP_FLAG_FREE) --c.freeCount;
        } else {
            // Slots skipped over become free ones, or they would lie below mark without being
            // counted. With mark 5 and index 8, slots 5, 6 and 7 are flagged, freeCount rises by 3
            // and mark becomes 9.
            for (i32 i = c.mark; i < index; ++i) {
                std::memset(&c.records[i], 0, sizeof(PropRecord));
                c.records[i].flags = PROP_FLAG_FREE;
                ++c.freeCount;
            }
            c.mark = index + 1;
        }
        const u32 serial = fixedHandle & PROP_SERIAL_MAX;
        // Moves the counter past the restored serial so that new handles do not repeat it: at 10,
        // a handle with serial 25 moves it to 26.
        if (c.serial <= serial) {
            c.serial = serial;
            propAdvanceSerial();
        }
        std::memset(p, 0, sizeof *p);
        p->handle = fixedHandle;
    } else {
        if (c.freeCount > 0) {
            for (i32 i = 0; i < c.mark; ++i)
                if (c.records[i].flags & PROP_FLAG_FREE) {
                    index = i;
                    break;
                }
            if (index >= 0) --c.freeCount;
            else c.freeCount = 0;
        }
        if (index < 0) {
            if (c.mark >= c.capacity) {
                // Logged once per run; later failures return null silently.
                if (!s_capacityReported) logPrintf("propAllocRecord: all %d records are in use\n", c.capacity);
                s_capacityReported = true;
                return nullptr;
            }
            index = c.mark++;
        }
        p = &c.records[index];
        std::memset(p, 0, sizeof *p);
        p->handle = (static_cast<u32>(index) << PROP_HANDLE_SHIFT) | c.serial;
        propAdvanceSerial();
    }
    p->levelId = index;
    // The level id is normally the slot index. If another live record already holds that number, a
    // free one is looked up instead.
    for (i32 i = 0; i < c.mark; ++i)
        if (&c.records[i] != p && propRecordLive(&c.records[i]) && c.records[i].levelId == index) {
            p->levelId = -1;
            p->levelId = propFindFreeId();
            break;
        }
    p->next = nullptr;
    p->flags = 0;
    propNotePoints(p);
    return p;
}

// Fills a record with defaults and puts it in the world, without calling the type's create
// handler. Null position or angles mean zeros. The model is loaded on first use and kept in the
// definition for later records.
PropRecord* propInitRecord(i32 definition, const f32* position, const f32* angles, u32 fixedHandle) {
    PropRecord* p = propAllocRecord(definition, fixedHandle);
    if (!p) return nullptr;
    PropDef* d = propGetDef(definition);
    if (!d->model && d->modelName) d->model = obLoad(d->modelName.get());
    p->placement = nullptr;
    p->def = static_cast<u16>(definition);
    p->type = d->type;
    p->heldWeapon = -1;
    if (d->model) p->model = obCreateInstance(p, d);
    p->baseModel = p->model;
    p->extraModel = nullptr;
    p->flags = p->type == PROP_TYPE_ROOM ? PROP_FLAGS_ROOM_OBJECT : PROP_FLAGS_OBJECT;
    p->prevViewMask = p->placeFlags = p->frameFlags = 0;
    p->viewMatrixMask = 0;
    p->defaultPoint = -1;
    static const f32 ORIGIN[3] = {0, 0, 0};
    const f32* at = position ? position : ORIGIN;
    const f32* ang = angles ? angles : ORIGIN;
    std::memcpy(p->spawnPosition, at, sizeof p->spawnPosition);
    std::memcpy(p->position, at, sizeof p->position);
    std::memcpy(p->prevPosition, at, sizeof p->prevPosition);
    p->cameraSpace = 0;
    p->room = 0;
    // Mode 1 is for a turn about yaw alone, mode 2 for any pitch or roll: angles {0, 1.5, 0} give
    // 1, {0.1, 0, 0} give 2.
    p->rotationMode = ang[0] == 0.0f && ang[2] == 0.0f ? 1 : 2;
    p->pitch = ang[0];
    p->yaw = p->yaw2 = ang[1];
    p->roll = ang[2];
    std::memcpy(p->prevAngles, ang, sizeof p->prevAngles);
    p->health = p->maxHealth = 1.0f;
    p->parentPart = -1;
    p->word88 = -1;
    p->animState = -1;
    p->typeScale = 0.5f;
    p->typeRange = 100.0f;
    p->breakPieceSet = -1;
    p->breakExplosion = -1;
    p->mirrorModes = 0x80000000u;
    p->loopSound = p->loopSound2 = -1;
    p->stampFrame = gameLevelTicks;
    // Sets the stamp back by 0 to updatePeriod - 1 ticks, so objects made on the same tick need
    // not share one. A period of 8 gives 0 to 7; a period of 0 is skipped, as the remainder would
    // divide by zero.
    if (d->updatePeriod) p->stampFrame -= randNext() % d->updatePeriod;
    for (i32 slot = 0; slot < PROP_CALLBACK_SLOTS; ++slot) propSetCallback(p, slot, nullptr);
    p->damageHandler = nullptr;
    p->pointFn = nullptr;
    propNotePoints(p);
    p->usePrompt = 644;
    p->useRangeSq = p->type == PROP_TYPE_DOOR ? 3.24f : 2.25f;
    p->useFacing = 0.06f;
    p->ext = nullptr;
    if (p->model && (d->defFlags & PROPDEF_FLAG_START_ANIM)) obInitAnim(p->model, 1, 1.0f);
    std::memset(p->halfExtents, 0, sizeof p->halfExtents);
    std::memset(p->centreOffset, 0, sizeof p->centreOffset);
    propComputeBounds(p);
    // Copied before the walls are looked up, so it keeps the centre of the first box even if the
    // box grows below.
    std::memcpy(p->initialCentreOffset, p->centreOffset, sizeof p->centreOffset);
    p->frameFlags |= 0x20;
    propAssignRooms(p);
    if (g_gameSetupCurrent.level != LEVEL_SPECIAL2) {
        propCreateWorldLists(p);
        // The walls found, the box grows to them.
        if (p->faceCount > 0) propComputeBounds(p);
    }
    if (g_gameSetupCurrent.level != LEVEL_SPECIAL2 && p->model) {
        ModelInstance* in = p->model.get();
        in->trackA.animId = in->trackB.animId = 0;
    }
    if (d->defFlags & PROPDEF_FLAG_KEEP_CHECKPOINT) p->flags |= 0x200;
    if (d->defFlags & PROPDEF_FLAG_COPY_29) p->flags |= 0x20000000;
    return p;
}

// The type given here overrides the definition's. The type's handler runs before the definition's
// create function, and liveness is tested again after each because either may release the record.
PropRecord* propCreateOfType(u32 type, i32 definition, const f32* position, const f32* angles, const void* createArg,
                             i32 defArg, u32 fixedHandle) {
    PropRecord* p = propInitRecord(definition, position, angles, fixedHandle);
    if (!p) return nullptr;
    p->type = type;
    propNotePoints(p);
    if (type == PROP_TYPE_ROOM) {
        // A room object made before its row is typed still takes a room object's flags.
        p->flags &= ~PROP_FLAG_POSE_FROZEN;
        // propInitRecord assigned rooms while the record still had the definition's type, so it is
        // done again.
        propAssignRooms(p);
    }
    if (g_gameSetupCurrent.level != LEVEL_SPECIAL2) propCallHandler(p, PROP_SLOT_CREATE, reinterpret_cast<uptr>(createArg));
    const PropDef* d = propGetDef(definition);
    if (type != PROP_TYPE_POSE_DOUBLE && d->create && propIsLive(p)) d->create.get()(p, defArg);
    // Comes last so that a matrix callback set by the create steps wins; the default goes only to
    // records with neither a callback nor a type handler for it.
    if (propIsLive(p) && !p->callbacks[PROP_CALLBACK_MATRIX] && !propHasHandler(type, PROP_SLOT_MATRIX) &&
        (d->animation != PROPDEF_STATIC || (type == PROP_TYPE_WEAPON_MODEL && definition < 93)))
        propSetCallback(p, PROP_CALLBACK_MATRIX, propAnimMatrixCallback());
    return p;
}

// createArg travels as a pointer-sized integer, not an address: -1 is sign-extended and reaches
// the handler as a uptr with all bits set.
PropRecord* propCreate(i32 definition, const f32* position, const f32* angles, i32 createArg, i32 defArg) {
    const PropDef* d = propGetDef(definition);
    if (!d) {
        logPrintf("propCreate: definition %d is outside the table\n", definition);
        return nullptr;
    }
    return propCreateOfType(d->type, definition, position, angles, reinterpret_cast<const void*>(static_cast<iptr>(createArg)),
                            defArg, 0);
}

// The handler runs while the model, links and handle are still in place. Calling propRelease
// directly skips it.
void propFree(PropRecord* prop) {
    if (!prop || !propRecordLive(prop)) return;
    propCallHandler(prop, PROP_SLOT_FREE, 0);
    propRelease(prop);
}

namespace {
// Each step name is passed on before the step's work, so the last name seen is the step in
// progress. Null turns tracing off.
PropReleaseTraceFn s_releaseTrace;
inline void propReleaseStep(const char* step) {
    if (s_releaseTrace) s_releaseTrace(step);
}
}  // namespace

void propSetReleaseTrace(PropReleaseTraceFn fn) { s_releaseTrace = fn; }

i32 propRelease(PropRecord* p) {
    PropCore& c = g_propCore;
    if (!p || !propRecordLive(p)) return c.freeCount;
    // A linked prop goes with its owner, but a pose double does not take the prop it links to, so
    // freeing the double leaves the body alone. The link is cleared before the call so that the
    // record no longer points at what is being freed.
    if (p->linkedProp && p->type != PROP_TYPE_POSE_DOUBLE) {
        propReleaseStep("linked");
        PropRecord* linked = p->linkedProp.get();
        p->linkedProp = nullptr;
        propFree(linked);
    }
    propReleaseStep("tag");
    if (p->handle) lvTagRemoveObject(p->handle);
    propReleaseStep("unlink");
    propActiveUnlink(p);
    // Bits 0x10000 and 0x40000000 are left set because steps below still test them.
    p->flags &= ~0x200470u;
    propReleaseStep("glass");
    fxGlassSetObjectBroken(p);
    propReleaseStep("retarget");
    aiRetargetFrom(p);
    propReleaseStep("emitters");
    // Has to come before the instances are freed further down.
    if (p->model) obRemoveEmitterLights(p->model);
    FxEmitterSlot* emitters = static_cast<FxEmitterSlot*>(p->emitters.get());
    for (i32 i = 0; emitters && i < p->emitterCount; ++i)
        // Only an emitter that still answers to this word: the pool may have been reset.
        if (FxEmitter* e = emitters[i]; e && e->owner.get() == &emitters[i]) fxEmitterRelease(e);
    p->emitterCount = 0;
    propReleaseStep("slots");
    for (i32 slot = 0; slot < PROP_CALLBACK_SLOTS; ++slot) propSetCallback(p, slot, nullptr);
    if (g_gameSetupCurrent.level < LEVEL_MENUS) {
        // Every object goes through it: projectiles also forget the objects they credit or aim at.
        if (p->flags & 0x10000) propReleaseStep("shots");
        shotDetachFromObject(p);
        propReleaseStep("decals");
        fxDecalRemoveByOwner(p);
    }
    propReleaseStep("models");
    if (p->baseModel) obFreeInstance(p->baseModel);
    if (p->extraModel) obFreeInstance(p->extraModel);
    p->baseModel = p->extraModel = nullptr;
    // Only cleared: it starts out as the same instance as baseModel, and freeing it too would free
    // that twice.
    p->model = nullptr;
    if (p->motion) {
        propReleaseStep("motion");
        propStopMotion(p);
    }
    propReleaseStep("water");
    waterReleaseSurface(p);
    p->waterSurface = nullptr;
    if (p->flags & 0x40000000u) {
        propReleaseStep("detach");
        propDetach(p);
    }
    propReleaseStep("sounds");
    if (p->loopSound2 >= 0) soundStop(static_cast<u32>(p->loopSound2));
    if (p->loopSound >= 0) soundStop(static_cast<u32>(p->loopSound));
    p->loopSound = p->loopSound2 = -1;
    propReleaseStep("events");
    eventReleaseAllFrom(p);
    // Cleared near the end because the tag removal above needs it, and the steps before this still
    // see a record with its handle.
    p->handle = 0;
    p->flags |= PROP_FLAG_FREE;
    return ++c.freeCount;
}

// Slots in use are mark - freeCount, and at least 5 must remain after n more. With capacity 20 and
// 10 in use, n = 5 passes (19 < 20) and n = 6 fails.
bool propHasRoomFor(i32 n) { return g_propCore.mark - g_propCore.freeCount + n + 4 < g_propCore.capacity; }

// Searches in a circle from the slot after the given record and returns null on coming back to it.
// With two matches A and B, A leads to B and B to A, so a loop waiting for null would not end.
// Type -1 matches everything but room objects.
PropRecord* propNextOfType(PropRecord* after, i32 type) {
    PropCore& c = g_propCore;
    if (c.mark <= 0) return nullptr;
    i32 start = after ? static_cast<i32>(after - c.records) : 0;
    i32 i = start + 1;
    for (i32 wraps = 0; wraps < 4;) {
        if (i >= c.mark) {
            i = 0;
            ++wraps;
            continue;
        }
        PropRecord* p = &c.records[i];
        if (after && p == after) return nullptr;
        if (type == -1 ? p->type != PROP_TYPE_ROOM : p->type == static_cast<u32>(type)) return p;
        ++i;
        // Without a starting record the search begins at slot 1 and takes slot 0 last; being back
        // at slot 1 after a wrap means nothing matched.
        if (!after && i == start + 1 && wraps > 0) return nullptr;
    }
    return nullptr;
}

// Compares squared distances, which order the same as distances and need no root. On a tie the
// lower slot stays; null when no live record has the type.
PropRecord* propFindNearestOfType(const f32* point, u32 type) {
    PropRecord* best = nullptr;
    f32 bestD = 0;
    for (i32 i = 0; i < g_propCore.mark; ++i) {
        PropRecord* p = &g_propCore.records[i];
        if (!propRecordLive(p) || p->type != type) continue;
        f32 d = 0;
        for (i32 k = 0; k < 3; ++k) d += (p->position[k] - point[k]) * (p->position[k] - point[k]);
        if (!best || d < bestD) {
            best = p;
            bestD = d;
        }
    }
    return best;
}

bool propIsChrBody(const PropRecord* p) { return p && (p->type == PROP_TYPE_CHR || p->type == PROP_TYPE_BODY); }
// A pose double counts as well when the prop it is linked to is a character or body.
bool propIsChrBodyPart(const PropRecord* p) {
    return p && (propIsChrBody(p) || (p->type == PROP_TYPE_POSE_DOUBLE && propIsChrBody(p->linkedProp.get())));
}

PropRecord* propGetArray() { return s_props; }
// This is mark, not the number of live records: released slots below it are included, so a walk
// over the array needs a live test.
i32 propGetCount() { return g_propCore.mark; }

void propEndPasses() {}

// ---- Stand-ins until object definitions and types are loaded -----------------------------
// Objects are created in the array and hold their definition and position.

void propPlacementDone() {}
void propType1000000Preload(const void*) {}
