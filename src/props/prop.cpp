#include "props/propint.h"

#include "bg/bg.h"
#include "character/chr.h"
#include "game/game.h"
#include "model/ob.h"
#include "model/obhit.h"
#include "model/obinstance.h"
#include "props/nullmod.h"
#include "props/propvel.h"

#include <cfloat>
#include <cstring>

PropCore g_propCore;

namespace {
constexpr u32 PROP_TYPE_CHR = 8;
}  // namespace

namespace {
PropRecord s_props[PROP_MAX];
}  // namespace

void propJetSlotsReset() {}

// A new level: the definition rows go back to static ones (the last level's models and
// skeleton records went with its memory) before module hook 1 reads the prop table.
void propReset() {
    g_propCore.records = s_props;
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
    if (g_propCore.capacity == 0) g_propCore.capacity = PROP_MAX;
    propRoomListsReset();
    std::memset(s_props, 0, sizeof s_props);
    g_propCore.mark = 0;
    g_propCore.freeCount = 0;
    g_propCore.serial = 1;
    g_propCore.activeHead = nullptr;
    g_propCore.activeCount = 0;
    propCallbackListsReset();
    propIterResetAll();
    nullmodRestart();
    propCallModuleHook(0, 0);
    propVelReset();
    propGeomPoolReset();
    propRegisterHandler(PROP_TYPE_CHR, PROP_SLOT_MATRIX, chrMatrixHandler);
}

// The level's object definitions are not read yet: no object is created.
void propCreateProps() {}
// The early tick's room step: the collision lists follow the props' rooms.
void propAssignRooms() { propRebuildRoomLists(); }
void propStreamUpdate() {}
void propDrawOverlays() {}

namespace {
// The record's start: handle, definition, type and position; a definition with a model
// gives the prop its model instance.
PropRecord* propNewRecord(u32 type, i32 definition, const f32* position) {
    PropCore& c = g_propCore;
    if (!c.records) propRestart();
    if (c.mark >= c.capacity) return nullptr;
    const i32 index = c.mark;
    PropRecord* p = &c.records[index];
    std::memset(p, 0, sizeof *p);
    p->handle = (static_cast<u32>(index) << PROP_HANDLE_SHIFT) | c.serial;
    c.serial = c.serial >= 0x3FFFFFu ? 1u : c.serial + 1u;
    p->def = static_cast<u16>(definition);
    p->type = type;
    p->flags = PROP_FLAG_VISIBLE;
    p->levelId = index;
    // A room object stands for one room of the background, named by its definition.
    if (type == PROP_TYPE_ROOM) p->room = definition - BG_ROOM_PROP_BASE;
    p->heldWeapon = -1;
    p->parentPart = -1;
    p->defaultPoint = -1;
    p->animState = -1;
    p->loopSound = p->loopSound2 = -1;
    p->word88 = -1;  // attached to nothing; no preview rig
    if (position) {
        std::memcpy(p->position, position, sizeof p->position);
        std::memcpy(p->spawnPosition, position, sizeof p->position);
        std::memcpy(p->prevPosition, position, sizeof p->position);
    }
    if (index > 0) c.records[index - 1].next = p;
    else c.activeHead = p;
    ++c.mark;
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
i32 propGetCount() { return g_propCore.mark; }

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
// Objects are created in the array and hold their definition and position.

PropRecord* propCreateOfType(u32 type, i32 definition, const f32* position, const f32*, const void*, i32, u32) {
    return propNewRecord(type, definition, position);
}
void propPlacementDone() {}
PropRecord* propType512Create(const void* rowBlock, const f32* position, f32) {
    const u32* row = rowBlock ? *static_cast<const u32* const*>(rowBlock) : nullptr;
    return propNewRecord(512, row ? static_cast<i32>(row[2]) : -1, position);
}
void propType512Preload(const void*) {}
void propType1000000Preload(const void*) {}
void flockPreload(const void*) {}
