// World objects: the object array, the type-handler registry and what the game flow asks
// of the object core.
#pragma once
#include "core/types.h"

constexpr i32 PROP_MAX = 600;
constexpr u32 PROP_HANDLE_SHIFT = 22;

constexpr u32 PROP_TYPE_ROOM = 2;  // room geometry objects, carrying the level's special walls

// A sub-object of a room object (a wall of its model) as the special-wall lists see it.
struct PropSubObject {
    u32 flags;                         // 0x20, 0x8 or any of 0x180 mark a special wall
};

// The record's leading fields; the rest belongs to the object core and the type modules.
struct PropRecord {
    Ptr32<PropRecord> next;            // the live list
    u32 type;                          // one type bit
    u32 flags;
    u32 handle;                        // index << 22 | serial
    Ptr32<void> ext;                   // the type extension
    i32 definition;
    f32 position[3];
    Ptr32<Ptr32<PropSubObject>> subObjects;
    i32 subObjectCount;
    u8 rest[728 - 44];
};
static_assert(sizeof(PropRecord) == 728);

typedef void (*PropModuleHookFn)(u32 arg);

void propRegistryClear();             // start-up: every type handler and module hook cleared
void propSetModuleHook(i32 slot, PropModuleHookFn fn);  // 0 restart, 1 reset, 2 level end
void propModulesRestart(u32 arg);     // the other object modules' restart hooks
void propModulesReset(u32 arg);       // their reset hooks
void propJetSlotsReset();             // the object behaviours' jet slots

void propReset();
void propRestart();
void propCreateProps();
void propAssignRooms();
void propStreamUpdate();
void propUpdate();
void propTick();
void propPrepareDraw();
void propBuildRoomLists();
void propDrawOverlays();
void propLevelEnd();

// A minimal object of a definition at a position; null when the array is full.
PropRecord* propCreate(i32 definition, const f32* position, const f32* rotation, i32 a, i32 b);
PropRecord* propGetArray();

struct ModelHeader;
struct Vector3;
// The model of an object definition (word 1 of its definition row).
void propSetDefinitionModel(i32 definition, ModelHeader* model);
ModelHeader* propGetDefinitionModel(i32 definition);
// What the background asks of the objects of a room (rooms 1..250, a camera's sky list
// 257 + camera index, or the global list 273).
void propCullRoom(i32 room);
void propDrawRoom(i32 room, i32 pass);
void propEndPasses();
PropRecord* propRayTestRoom(i32 room, const Vector3* start, const Vector3* delta, i32 unbounded, Vector3* outPoint,
                            Vector3* outNormal, void** outFace, u32 excludeTypes);
PropRecord* propRayTestRoomObjects(i32 room, const Vector3* start, const Vector3* delta, i32 unbounded,
                                   Vector3* outPoint, Vector3* outNormal, i32 a8, i32 a9, i32 a10);
i32 propSweepRoom(i32 room, const Vector3* from, const Vector3* delta, f32 radius, i32 a5, u32* hit, i32 excludeTypes,
                  i32 a8, i32 flags);
f32 propRoomFloorHeight(i32 room, const Vector3* pos, void** outFace, u32* outFlags);
i32 propGetCount();                   // records handed out since the level reset
