#include "props/prop.h"

#include "bg/bg.h"
#include "model/ob.h"
#include "model/obhit.h"
#include "model/obinstance.h"

#include <cfloat>
#include <cstring>

namespace {
PropRecord s_props[PROP_MAX];
i32 s_count;
u32 s_serial;
PropModuleHookFn s_moduleHooks[3];

PropDef s_defs[PROPDEF_COUNT];
bool s_defsReady;

void propDefsEnsure() {
    if (!s_defsReady) propDefsClear();
}
}  // namespace

void propDefsClear() {
    std::memset(s_defs, 0, sizeof s_defs);
    for (PropDef& d : s_defs) d.animation = PROPDEF_STATIC;
    s_defsReady = true;
}

PropDef* propGetDef(i32 definition) {
    if (definition < 0 || definition >= PROPDEF_COUNT) return nullptr;
    propDefsEnsure();
    return &s_defs[definition];
}

void propRegistryClear() {
    for (PropModuleHookFn& h : s_moduleHooks) h = nullptr;
}

void propSetModuleHook(i32 slot, PropModuleHookFn fn) {
    if (slot >= 0 && slot < 3) s_moduleHooks[slot] = fn;
}

// No object module keeps per-level state yet.
void propModulesRestart(u32) {}
void propModulesReset(u32) {}
void propJetSlotsReset() {}

// A new level: the definition rows go back to static ones (the last level's models and
// skeleton records went with its memory).
void propReset() {
    propDefsClear();
    if (s_moduleHooks[1]) s_moduleHooks[1](0);
    propRestart();
}

// The records go with the instance pool, which the model module empties before this hook.
void propRestart() {
    std::memset(s_props, 0, sizeof s_props);
    s_count = 0;
    if (s_moduleHooks[0]) s_moduleHooks[0](0);
}

// The level's object definitions are not read yet: no object is created.
void propCreateProps() {}
void propAssignRooms() {}
void propStreamUpdate() {}
void propDrawOverlays() {}
void propLevelEnd() {}

namespace {
// The record's start: handle, definition, type and position; a definition with a model
// gives the prop its model instance.
PropRecord* propNewRecord(u32 type, i32 definition, const f32* position) {
    if (s_count >= PROP_MAX) return nullptr;
    PropRecord* p = &s_props[s_count];
    std::memset(p, 0, sizeof *p);
    s_serial = (s_serial + 1) & ((1u << PROP_HANDLE_SHIFT) - 1);
    if (s_serial == 0) s_serial = 1;
    p->handle = (static_cast<u32>(s_count) << PROP_HANDLE_SHIFT) | s_serial;
    p->def = static_cast<u16>(definition);
    p->type = type;
    p->flags = PROP_FLAG_VISIBLE;
    // A room object stands for one room of the background, named by its definition.
    if (type == PROP_TYPE_ROOM) p->room = definition - BG_ROOM_PROP_BASE;
    p->heldWeapon = -1;
    p->parentPart = -1;
    p->defaultPoint = -1;
    p->animState = -1;
    p->loopSound = p->loopSound2 = -1;
    p->word88 = 0xFFFF;  // no preview rig
    if (position) {
        std::memcpy(p->position, position, sizeof p->position);
        std::memcpy(p->spawnPosition, position, sizeof p->position);
        std::memcpy(p->prevPosition, position, sizeof p->position);
    }
    if (s_count > 0) s_props[s_count - 1].next = p;
    ++s_count;
    PropDef* d = propGetDef(definition);
    if (d && d->model) {
        p->model = obCreateInstance(p, d);
        p->baseModel = p->model;
    }
    return p;
}
}  // namespace

PropRecord* propCreate(i32 definition, const f32* position, const f32*, i32, i32) {
    const PropDef* d = propGetDef(definition);
    return propNewRecord(d ? d->type : 0, definition, position);
}

PropRecord* propGetArray() { return s_props; }
i32 propGetCount() { return s_count; }

void propSetDefinitionModel(i32 definition, ModelHeader* model) {
    if (PropDef* d = propGetDef(definition)) d->model = model;
}
ModelHeader* propGetDefinitionModel(i32 definition) {
    const PropDef* d = propGetDef(definition);
    return d ? d->model.get() : nullptr;
}

void propEndPasses() {}

// Until objects have collision geometry, a room's only solid object is the room object: a
// ray meets the collision trees of its model instance, and the hit becomes the last model
// hit. Sweeps and prop floors find nothing.
PropRecord* propRayTestRoom(i32 room, const Vector3* start, const Vector3* delta, i32 unbounded, Vector3* outPoint,
                            Vector3* outNormal, void** outFace, u32 excludeTypes) {
    const RoomInfo* r = bgRoomGet(room);
    if (!r || (r->flags & ROOM_FLAG_NOT_RESIDENT)) return nullptr;
    PropRecord* p = bgRoomGetProp(room);
    if (!p || !p->model || (p->type & excludeTypes)) return nullptr;
    if (!obRayHitModel(p->model, start, delta, unbounded, outPoint, outNormal, 0)) return nullptr;
    obCommitLastHit();
    if (outFace) *outFace = nullptr;
    return p;
}
PropRecord* propRayTestRoomObjects(i32, const Vector3*, const Vector3*, i32, Vector3*, Vector3*, i32, i32, i32) {
    return nullptr;
}
i32 propSweepRoom(i32, const Vector3*, const Vector3*, f32, i32, u32*, i32, i32, i32) { return 0; }
f32 propRoomFloorHeight(i32, const Vector3*, void** outFace, u32* outFlags) {
    if (outFace) *outFace = nullptr;
    if (outFlags) *outFlags = 0;
    return -FLT_MAX;
}

// ---- Stand-ins until object definitions and types are loaded -----------------------------
// Every definition is a plain object type: objects are created in the array and hold their
// definition and position; nothing of the definition itself is known yet.

PropRecord* propCreateOfType(u32 type, i32 definition, const f32* position, const f32*, const void*, i32, u32) {
    return propNewRecord(type, definition, position);
}
u32 propDefGetType(i32 definition) { return definition >= 0 ? 1u : 0u; }
u32 propDefGetFlags(i32) { return 0; }
u32 propDefGetByte26(i32) { return 0; }
void propPlacementDone() {}
void propPreloadDef(i32) {}
PropRecord* propType512Create(const void* rowBlock, const f32* position, f32) {
    const u32* row = rowBlock ? *static_cast<const u32* const*>(rowBlock) : nullptr;
    return propNewRecord(512, row ? static_cast<i32>(row[2]) : -1, position);
}
void propType512Preload(const void*) {}
void propType1000000Preload(const void*) {}
void flockPreload(const void*) {}

PropRecord* propFindByHandle(u32 handle) {
    const u32 index = handle >> PROP_HANDLE_SHIFT;
    if (handle == 0 || index >= static_cast<u32>(s_count)) return nullptr;
    return s_props[index].handle == handle ? &s_props[index] : nullptr;
}

void propSetCallback(PropRecord* p, i32 slot, PropCallbackFn fn) {
    if (!p || slot < 0 || slot >= PROP_CALLBACK_SLOTS) return;
    p->callbacks[slot] = fn;
}

PropCallbackFn propGetCallback(const PropRecord* p, i32 slot) {
    if (!p || slot < 0 || slot >= PROP_CALLBACK_SLOTS) return nullptr;
    return p->callbacks[slot].get();
}
