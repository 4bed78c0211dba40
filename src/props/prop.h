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
struct SkeletonRecord;

// One object definition.
constexpr i32 PROPDEF_COUNT = 1225;
constexpr u16 PROPDEF_STATIC = 0xFFFF;  // `animation` of a definition without a skeleton
struct PropDef {
    u32 type;                          // type bit of objects made from it
    Ptr32<ModelHeader> model;          // null until loaded
    Ptr32<const char> name;
    Ptr32<const char> modelName;
    u16 animation;                     // skeleton id; PROPDEF_STATIC a static model
    u16 updatePeriod;
    Ptr32<SkeletonRecord> skeleton;    // the definition's cached skeleton record
    u32 defFlags;
    Fn32<void (*)(PropRecord*, i32)> create;
};
static_assert(sizeof(PropDef) == 32);
static_assert(offsetof(PropDef, animation) == 16);
static_assert(offsetof(PropDef, skeleton) == 20);

// The definition row, or null outside the table. Rows stay static (no model, animation
// PROPDEF_STATIC) until the prop table file is read.
PropDef* propGetDef(i32 definition);
void propDefsClear();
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

// ---- What the level population asks of the object core ------------------------------------
constexpr u32 PROP_FLAG_EVENT = 0x2000;            // an AI event was posted from the object
constexpr u32 PROP_FLAG_MULTIROOM_OK = 0x40000000; // the object's rooms are settled
constexpr u32 PROP_FLAG_FLOOR_ROOM = 0x20000;      // its room came from the floor under it
constexpr u32 PROPDEF_FLAG_NOT_PLACED = 0x10000000;
constexpr u32 PROPDEF_BYTE26_NO_DATA = 0x20;       // definition byte 26: the row's word 9 stays

// Creates an object of a type; the creation record is the level row. Null when none is made.
PropRecord* propCreateOfType(u32 type, i32 definition, const f32* position, const f32* rotation,
                             const void* record, i32 extra, u32 fixedHandle);
u32 propDefGetType(i32 definition);       // the type bit of a definition; 0 for none
u32 propDefGetFlags(i32 definition);      // the definition's flags word
u32 propDefGetByte26(i32 definition);
void propPlacementDone();                 // after the placement rows
void propPreloadDef(i32 definition);      // registers what a definition needs for preloading
void propSetCallback(PropRecord* object, i32 slot, void (*fn)());
PropRecord* propType512Create(const void* rowBlock, const f32* position, f32 yaw);
void propType512Preload(const void* row);
void propType1000000Preload(const void* row);
void flockPreload(const void* row);
// The objects created by the level population since the level reset (tests and checks).
PropRecord* propFindByHandle(u32 handle);  // null when the handle is stale
