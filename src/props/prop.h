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

struct CapsuleDims;
struct Matrix4;
struct ModelInstance;
struct PlayerRecord;
struct PropRecord;
struct FloorFaceColumn;

constexpr i32 PROP_CALLBACK_SLOTS = 19;
constexpr i32 PROP_CALLBACK_MATRIX = 2;          // builds the model matrix / poses the model
typedef void (*PropCallbackFn)(PropRecord* prop, i32 arg);

// flags bits the model code reads.
constexpr u32 PROP_FLAG_VISIBLE = 0x1;
constexpr u32 PROP_FLAG_POSE_FROZEN = 0x100;
constexpr u32 PROP_FLAG_NOT_DRAWN = 0x100;         // until the frame gives the instance fresh bones
constexpr u32 PROP_FLAG_ROTATION_CHANGED = 0x1000;
constexpr u32 PROP_FLAG_NO_CULL_PASS0 = 0x40000;
constexpr u32 PROP_FLAG_HIDDEN = 0x80000;
constexpr u32 PROP_FLAG_FRAME_LIVE = 0x100000;     // set for every live object by the frame pass
constexpr u32 PROP_FLAG_POSED = 0x200000;          // posed / model matrix valid this frame
constexpr u32 PROP_FLAG_CULLED = 0x800000;         // culled in the current view
constexpr u32 PROP_FLAG_FREE = 0x80000000;
// viewMask (the per-frame word; prevViewMask keeps last frame's): bits 0-15 the views that
// saw the object, then what lighting and drawing did with it this frame.
constexpr u32 PROP_VIEW_BITS = 0xFFFF;
constexpr u32 PROP_VIEW_AMBIENT_DONE = 1u << 24;
constexpr u32 PROP_VIEW_LIGHTS_MOVED = 1u << 27;
constexpr u32 PROP_VIEW_LIGHTS_DONE = 1u << 29;
constexpr u32 PROP_VIEW_CAMERA_ROOM = 1u << 30;    // listed in the drawing camera's room
constexpr u32 PROP_VIEW_LISTED = 1u << 31;         // listed for drawing
// frameFlags bits (the pass-hide word; prevFrameFlags keeps last frame's).
constexpr u32 PROP_FRAME_RESET_DRAW_STATE = 0x4;  // reset the instance's draw state
constexpr u32 PROP_FRAME_HIDE_SLOT0 = 0x200;      // not drawn in slot 0
constexpr u32 PROP_FRAME_HIDE_REFLECTED = 0x400;  // not drawn in the reflection slots

// The power-touch record an object may own: who last touched it by a power and when.
struct PropPowerTouch {
    u32 toucher;                       // object handle, 0 none
    i32 lastClock;                     // game clock of the last touch
    i32 firstClock;                    // clock when the current touch began
    u32 flags;                         // PROP_TOUCH_*
};
constexpr u32 PROP_TOUCH_WEAK = 0x01;      // the touch noise is weak
constexpr u32 PROP_TOUCH_SILENT = 0x02;    // no noise
// The per-frame flag word's bit of an object held by a power this frame (the frame pass clears it);
// like every value above 63 it keeps the object active, so its update and decay run.
constexpr u32 PROP_FRAME_POWER_HELD = 0x40;

// One object of the level. Vectors are three f32. What the model and animation code read:
// `model`, `flags` (0x200000 posed / model matrix valid this frame), `marks` (bit 0 pose
// matrices built), `viewMask` and `prevViewMask` (the views that saw the object this frame
// and the last), `frameFlags`, `yaw2` (the yaw the animation stores), `def`, `room` and the
// animation-update hook in callback slot PROP_CALLBACK_MATRIX.
struct PropRecord {
    Ptr32<PropRecord> next;            // the active list
    Ptr32<ModelInstance> model;        // drawn and animated (other modules may swap it)
    u32 type;                          // one type bit
    u32 flags;
    u32 marks;                         // bit 0 pose matrices built this frame
    u32 handle;                        // index << 22 | serial
    f32 rotation[16];                  // cached rotation of the model matrix
    i8 roomCount;
    u8 cameraSpace;
    u8 rotationMode;                   // 0 none, 1 yaw only, 2 three angles, 3 attached
    u8 pad91;
    i32 room;                          // primary room; for a held model 252 + holding player
    i32 rooms[10];
    f32 halfExtents[3];
    f32 centreOffset[3];
    f32 position[3];
    f32 yaw;                           // degrees
    u32 placeFlags;
    i32 heldWeapon;
    Ptr32<ModelInstance> baseModel;    // the instance created with the prop
    Ptr32<void> ext;                   // the type extension
    u32 prevFrameFlags;
    u32 viewMask;                      // views that saw the prop this frame (bits 0-3), ...
    u32 prevViewMask;
    u32 frameFlags;                    // PROP_FRAME_*
    u16 def;                           // definition index
    u16 viewMatrixMask;
    i32 glassCount;
    Ptr32<ModelInstance> parentModel;
    u32 motion;
    f32 tkStrength;                    // the telekinesis grip, 0 at rest
    i32 levelId;
    u32 stampFrame;
    u32 lastFlags;
    u32 lodClass;
    Ptr32<ModelInstance> extraModel;
    f32 spawnPosition[3];
    f32 velocity[3];
    f32 pitch, yaw2, roll;             // degrees about x, y, z
    f32 tkLiftLast, tkLift;            // the wobble's lift last frame and now (its rattle)
    f32 tilt[3];                       // hopping props: x, unused, z
    f32 typeVector[3];
    f32 prevPosition[3];
    f32 moveVelocity[3];
    f32 prevAngles[3];
    i32 word88;                        // low 16 bits: the preview rig index, -1 none
    u32 word89;
    f32 clipRect[4];
    u32 attachFlags;
    i32 parentPart;
    f32 attachOffset[3];
    f32 attachAngles[3];
    f32 typeTimer;
    Ptr32<PlayerRecord> ownerPlayer;
    Fn32<PropCallbackFn> callbacks[PROP_CALLBACK_SLOTS];
    Fn32<void (*)(void*)> damageHandler;
    Fn32<i32 (*)(PropRecord*, i32, i32, f32*)> pointFn;
    f32 initialCentreOffset[3];
    Ptr32<PropPowerTouch> powerTouch;  // null for most objects
    i32 breakDelay;
    f32 health;
    f32 maxHealth;
    f32 typeScale;
    i32 floorPolyCount, faceCount, emitterCount, generatorCount;
    Ptr32<u8> partIndexBytes;
    Ptr32<void> floorPolys, faces, glassPanes, emitters, generators;
    Ptr32<void> waterSurface;
    Ptr32<PropRecord> linkedProp;
    Ptr32<PropRecord> stackedProp;
    Ptr32<PropRecord> lastAttacker;
    f32 floorHeight;
    Ptr32<void> floorFace;
    f32 hopOffset;
    f32 hopSpeed;
    i32 loopSound, loopSound2;
    u32 word153;
    f32 worldPosition[3];
    i16 animState;
    u16 killCount;
    f32 useRangeSq;
    f32 useFacing;
    Ptr32<void> hudMarker;
    f32 typeRange;
    u32 mirrorModes;
    f32 mirrorPlanes[8];
    Ptr32<const void> placement;
    i32 breakPieceSet;
    i32 breakPieceCount;
    i32 breakExplosion;
    i32 defaultPoint;
    f32 touchLevel;
    Ptr32<void> actionBlock;
    // Two per-type words: a room object (type 2) keeps its list of sub-objects (the special
    // walls of its model) here.
    Ptr32<Ptr32<PropSubObject>> subObjects;
    i32 subObjectCount;
    u32 word180;
    i32 usePrompt;
};
static_assert(sizeof(PropRecord) == 728);
static_assert(offsetof(PropRecord, model) == 4);
static_assert(offsetof(PropRecord, type) == 8);
static_assert(offsetof(PropRecord, flags) == 12);
static_assert(offsetof(PropRecord, handle) == 20);
static_assert(offsetof(PropRecord, rotationMode) == 90);
static_assert(offsetof(PropRecord, room) == 92);
static_assert(offsetof(PropRecord, halfExtents) == 136);
static_assert(offsetof(PropRecord, position) == 160);
static_assert(offsetof(PropRecord, yaw) == 172);
static_assert(offsetof(PropRecord, baseModel) == 184);
static_assert(offsetof(PropRecord, viewMask) == 196);
static_assert(offsetof(PropRecord, frameFlags) == 204);
static_assert(offsetof(PropRecord, def) == 208);
static_assert(offsetof(PropRecord, parentModel) == 216);
static_assert(offsetof(PropRecord, motion) == 220);
static_assert(offsetof(PropRecord, ownerPlayer) == 412);
static_assert(offsetof(PropRecord, callbacks) == 416);
static_assert(offsetof(PropRecord, health) == 520);
static_assert(offsetof(PropRecord, linkedProp) == 576);
static_assert(offsetof(PropRecord, floorFace) == 592);
static_assert(offsetof(PropRecord, usePrompt) == 724);

typedef void (*PropModuleHookFn)(u32 arg);

// ---- The type handler registry ----------------------------------------------------------------
// 32 rows (the bit number of a type word) by 8 slots. A handler's result is ignored.
typedef u32 (*PropTypeHandlerFn)(PropRecord* prop, uptr arg);
constexpr i32 PROP_TYPE_ROWS = 32;
constexpr i32 PROP_TYPE_SLOTS = 8;
constexpr u32 PROP_SLOT_CREATE = 0;
constexpr u32 PROP_SLOT_FREE = 1;
constexpr u32 PROP_SLOT_MATRIX = 2;
constexpr u32 PROP_SLOT_EARLY_UPDATE = 3;
constexpr u32 PROP_SLOT_LATE_TICK = 4;
constexpr u32 PROP_SLOT_BOUNDS = 5;
constexpr u32 PROP_SLOT_SAVE = 6;
constexpr u32 PROP_SLOT_ANIM_ENDED = 7;
struct PropTypeHandlerTable {
    Fn32<PropTypeHandlerFn> slots[PROP_TYPE_ROWS][PROP_TYPE_SLOTS];
};
static_assert(sizeof(PropTypeHandlerTable) == 1024);

i32 propTypeRow(u32 type);            // the highest set bit; -1 for 0 and for bit 31
void propRegistryClear();             // start-up: every type handler and module hook cleared
void propRegisterHandler(u32 type, u32 slot, PropTypeHandlerFn fn);  // replaces
bool propHasHandler(u32 type, u32 slot);
u32 propCallHandler(PropRecord* prop, u32 slot, uptr arg);   // 1 when a handler ran
PropTypeHandlerFn propGetHandler(u32 type, u32 slot);         // null for none
u32 propCallTypeHandler(u32 type, u32 slot, void* arg);      // handler(null, arg)
void propSetModuleHook(i32 slot, PropModuleHookFn fn);  // 0 restart, 1 reset, 2 level end
PropModuleHookFn propGetModuleHook(i32 slot);            // null for none
void propCallModuleHook(i32 slot, u32 arg);
void propModulesRestart(u32 arg);     // module hook 0: the cupboard rows and the flock pool cleared
void propModulesReset(u32 arg);       // module hook 1: the definition table, cupboard rows, flock pool
void propJetSlotsReset();             // the object behaviours' jet slots

void propReset();
void propRestart();
void propCreateProps();
void propAssignRooms();               // the early tick's room step: the collision lists
void propStreamUpdate();
// The frame's object pass: every live object gets PROP_FLAG_FRAME_LIVE, loses
// PROP_FLAG_POSED, moves its per-frame words to last frame's, and its instance gets fresh
// bones (PROP_FLAG_NOT_DRAWN cleared) and its model matrix (PROP_FLAG_POSED).
void propUpdate();
// The object late tick: the model's emitter rows follow their objects.
void propTick();
void propPrepareDraw();
// Readies one object for drawing in the current view, once per view and frame: the slot 0
// matrices (model x view, times each bone of a skinned model) and the lighting.
void propPrepareDraw(PropRecord* prop);
// The draw lists of the current view: every live, visible object with an instance in the list
// of its room; the instances' slot matrices are cleared.
void propBuildRoomLists();
// The objects listed in a room (0..273) by the last propBuildRoomLists; null and 0 outside.
PropRecord* const* propRoomDrawList(i32 room, i32* count);
void propDrawOverlays();
// The draw pass: every live, unattached object in a level room takes its best room (the one
// the current camera sees through the fewest portals); one object's draw room.
void propPickDrawRooms();
i32 propPickDrawRoom(PropRecord* prop);
// View culling of one object (its rooms, clip rectangle, view planes and screen rectangle):
// 1 when seen, flags 0x800000 set when not.
i32 propCullOne(PropRecord* prop);
// The object's slot matrices for the current view, once per view and frame.
void propBuildDrawMatrices(PropRecord* prop);
struct Vector3;
// Empty debugging draws, still called.
void dbgLine(i32 view, const Vector3* a, const Vector3* b, u32 colour);
void dbgQuad(i32 view, const Vector3* points, u32 colour);
void propLevelEnd();

// An object of a definition (its type, model instance and create callbacks); null when the
// definition is outside the table or no record is free.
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
// The prop table file: read by module hook 1 at every new level; a missing or bad file
// (logged with the row) leaves every row static.
constexpr const char* PROP_TABLE_FILE = "prop/proptableQ7_xbas.raw";
constexpr i32 PROPDEF_CREATE_ENTRIES = 35;
void propLoadDefTable();
bool propDefLoadTableImage(const u8* data, u32 size);  // the rows from a loaded file image
bool propDefTableLoaded();
void propDefTableForget();
void propWriteKeyHeader();            // "propsetup/data/prop_key.h": "name=index" per row
// What the background asks of the objects of a room (rooms 1..250, a camera's sky list
// 257 + camera index, or the global list 273). Objects in a player's hands are listed in
// 252 + the player's index.
constexpr i32 PROP_ROOM_LISTS = 274;
void propCullRoom(i32 room);
void propDrawRoom(i32 room, i32 pass);
void propEndPasses();
// The room's object list (the collision lists): the nearest object a ray meets (the room
// object first; what hangs on the best hit is tested without limit; characters through their
// body test); null for none. The hit part is left in the last model hit.
PropRecord* propRayTestRoom(i32 room, const Vector3* from, const Vector3* delta, i32 unbounded, Vector3* outPoint,
                            Vector3* outNormal, u32 typeMask, u32 rayFlags, void* glassOut);
// The same test of a room that a walk through several rooms makes along one ray: `along` is the
// span of that ray (props/proprayspan.h) as made from `from` and `delta`, uncut; the box round
// it that a room's test works out is kept in it for the next room.
struct PropRaySpan;
PropRecord* propRayTestRoomAlong(i32 room, const Vector3* from, const Vector3* delta, i32 unbounded,
                                 Vector3* outPoint, Vector3* outNormal, u32 typeMask, u32 rayFlags, void* glassOut,
                                 PropRaySpan* along);
// Whether propRayTestRoomAlong of the segment (bounded, without glass) finds an object: the
// same answer, ending at the first hit that settles it; no hit record is committed (a body test
// leaves its pending part as it does in the nearest-hit test).
bool propRayMeetsRoom(i32 room, const Vector3* from, const Vector3* delta, u32 typeMask, u32 rayFlags,
                      PropRaySpan* along);
// The world ray: the room object's collision, then the walls of objects with collision
// geometry; first-person guns, weapons and pickups never stop it.
PropRecord* propRayTestRoomWorld(i32 room, const Vector3* from, const Vector3* delta, i32 unbounded,
                                 Vector3* outPoint, Vector3* outNormal, void** outFace, u32 typeMask);
// What the room ray tests commit for their hit: the model's hit record and the body's hit part.
// A walk through several rooms keeps them when it takes a room's hit and puts them back when a
// later room's test, committing a farther hit, is not taken.
struct PropRayHitMemory {
    alignas(4) u8 model[32];
    u32 chrHandle;
    i32 chrPart;
};
void propRayHitKeep(PropRayHitMemory* out);
void propRayHitRestore(const PropRayHitMemory* kept);
// A walk's glass list (propRayTestRoom's glassOut) cut at the squared distance of the hit the
// walk returns: the panes a later room's test listed beyond it are not crossed.
void propRayTrimGlass(void* glassOut, f32 best);
// The object's walls as vertical quads, front faces only: 1 with the nearest hit.
i32 propRayTestFaces(PropRecord* prop, const Vector3* from, const Vector3* delta, i32 unbounded, Vector3* outPoint,
                     Vector3* outNormal, void** outFace);
// A sphere swept against the room object and the listed objects; contacts go on the list
// that `hit` heads. The OR of the hits.
i32 propSweepRoom(i32 room, const Vector3* from, const Vector3* delta, f32 radius, i32 typeMask, u32* hit, i32 a7,
                  i32 a8, i32 sweepFlags);
// The highest floor polygon of the room's listed objects below point (-FLT_MAX when none).
// It walks only the listed objects that have floors, found again when the list changes.
f32 propFloorHeight(i32 room, const Vector3* point, void** outFace, PropRecord** outProp);
f32 propFloorHeightPlain(i32 room, const Vector3* point, void** outFace, PropRecord** outProp);  // by the whole list
// The floors of the room's listed objects over (x, z) with their heights, in the order
// propFloorHeight meets them: its answer at any height y is the column's below y.
void propFloorColumnAt(i32 room, f32 x, f32 z, FloorFaceColumn* out);
// Called when an object gains floor polygons: the lists of objects with floors are taken again.
void propFloorObjectsChanged();
// The characters within radius of point whose position raised by 1 a world ray reaches: the
// first max written to out; the full count returned.
i32 propFindVisibleChrs(const Vector3* point, i32 room, f32 radius, i32 max, PropRecord** out);
// An object's line from `from` to `to` through the rooms, room objects and characters (the
// object itself never stops it), breaking the glass it crosses: what it hit, or null, with the
// point, normal and the character part hit (-1 none). lineFlags 0x1 casts from *altFrom instead
// (none with skipAltCast) and moves *altFrom to `to`; 0x2 tests only a capsule (centre, dims,
// frame) against the body of the character's target.
PropRecord* propMoveCollideEx(PropRecord* prop, const Vector3* from, const Vector3* to, Vector3* outPoint,
                              Vector3* outNormal, i32* outPart, i32 skipAltCast, u32 rayFlags, u32 lineFlags,
                              Vector3* altFrom, const Vector3* targetCentre, const CapsuleDims* targetDims,
                              const Matrix4* targetFrame);
PropRecord* propMoveCollide(PropRecord* prop, const Vector3* from, const Vector3* to, Vector3* outPoint,
                            Vector3* outNormal, i32* outPart);
// The objects in motion listed in the rooms (at most 10, found from `room`) that the box meets,
// whose motion flags hold a wanted bit (any when 0) and no unwanted one; an object listed in
// two of the rooms comes twice. The count written.
i32 propGatherMoving(i32 room, const f32 box[6], u32 wantedBits, u32 unwantedBits, PropRecord** out, i32 max);
i32 propGetCount();                   // records handed out since the level reset

// ---- What the level population asks of the object core ------------------------------------
constexpr u32 PROP_FLAG_EVENT = 0x2000;            // an AI event was posted from the object
constexpr u32 PROP_FLAG_MULTIROOM_OK = 0x40000000; // the object's rooms are settled
constexpr u32 PROP_FLAG_FLOOR_ROOM = 0x20000;      // its room came from the floor under it
constexpr u32 PROPDEF_FLAG_NOT_PLACED = 0x10000000;
constexpr u32 PROPDEF_FLAG_NO_PRELOAD = 0x10000000;  // bit 28: the model is not preloaded
constexpr u32 PROPDEF_FLAG_START_ANIM = 0x10;        // start the model's animation 1
constexpr u32 PROPDEF_BYTE26_NO_DATA = 0x20;       // definition byte 26: the row's word 9 stays

// Creates an object of a type; the creation record is the level row. Null when none is made.
PropRecord* propCreateOfType(u32 type, i32 definition, const f32* position, const f32* rotation,
                             const void* record, i32 extra, u32 fixedHandle);
u32 propDefGetType(i32 definition);       // the type bit of a definition; 0 for none
u32 propDefGetFlags(i32 definition);      // the definition's flags word
u32 propDefGetByte26(i32 definition);
void propPlacementDone();                 // after the placement rows
void propPreloadDef(i32 definition);      // registers what a definition needs for preloading
// Sets a per-prop callback slot (0..18; others do nothing).
void propSetCallback(PropRecord* object, i32 slot, PropCallbackFn fn);
PropCallbackFn propGetCallback(const PropRecord* object, i32 slot);
void propType1000000Preload(const void* row);
void flockPreload(const void* row);
// The objects created by the level population since the level reset (tests and checks).
PropRecord* propFindByHandle(u32 handle);  // null when the handle is stale (propResolveHandle)

// ---- Per-prop callbacks and the lists they keep --------------------------------------------
// Slot 0 (use) keeps the usable list, 8 (overlay draw) the overlay list, 9 the camera list.
constexpr i32 PROP_CALLBACK_USE = 0;
constexpr i32 PROP_CALLBACK_KILLED = 1;
constexpr i32 PROP_CALLBACK_EARLY_UPDATE = 3;
constexpr i32 PROP_CALLBACK_LATE_TICK = 4;
constexpr i32 PROP_CALLBACK_AFTER_UPDATE1 = 5;
constexpr i32 PROP_CALLBACK_AFTER_UPDATE2 = 6;
constexpr i32 PROP_CALLBACK_TOUCHED = 7;
constexpr i32 PROP_CALLBACK_OVERLAY = 8;
constexpr i32 PROP_CALLBACK_CAMERA = 9;
constexpr i32 PROP_CALLBACK_PRE_DRAW = 10;
constexpr i32 PROP_CALLBACK_BOUNDS = 11;
constexpr i32 PROP_CALLBACK_SAVE = 12;
constexpr i32 PROP_CALLBACK_ANIM_ENDED = 13;
constexpr i32 PROP_USABLE_MAX = 100;
constexpr i32 PROP_OVERLAY_MAX = 20;
constexpr i32 PROP_CAMERA_LIST_MAX = 30;

struct DamageRecord;
typedef void (*PropDamageFn)(void* damage);
typedef i32 (*PropPointFn)(PropRecord* prop, i32 query, i32 arg, f32* outPoint);

bool propHasCallback(const PropRecord* prop, i32 slot);  // own slot, else the type's
u32 propCallSlot(PropRecord* prop, i32 slot, i32 arg);    // 1 when there was a callback
void propSetDamageHandler(PropRecord* prop, PropDamageFn fn);
void propSetPointFn(PropRecord* prop, PropPointFn fn);
void propSetDefaultPoint(PropRecord* prop, i32 point);  // the part whose point stands for the object
// Whether an object is tried at more points than its centre: by its own words (a point function
// or a default point), or as a figure (a character or a body, tried at its focus too). One byte
// a record, kept beside the records by the writers of those words and of the type
// (propSetPointFn, propSetDefaultPoint, the record's set-up and typing), so that a walk over
// many objects reads a small table instead of far words of each record. An object that is not
// one of the records (a stand-in) is asked directly.
struct PropPointMarks {
    const PropRecord* records;
    u8 mark[PROP_MAX + 4];  // four bytes may be read as one word at any record's byte
};
constexpr u8 PROP_MARK_OWN_POINTS = 1;  // a point function or a default point
constexpr u8 PROP_MARK_FIGURE = 2;      // a character or a body
constexpr u32 PROP_FIGURE_TYPES[2] = {8, 0x1000};
extern PropPointMarks g_propPointMarks;
void propNotePoints(const PropRecord* prop);  // its byte after any of the words changed
// A record's index from its byte offset, 8 x 91 x index: 91's inverse modulo 2^32 turns the
// exact multiple back into the index with one multiplication.
constexpr u32 PROP_RECORD_UNITS = sizeof(PropRecord) / 8;
constexpr u32 PROP_RECORD_UNITS_INVERSE = 0xd2fd2fd3u;
static_assert(sizeof(PropRecord) % 8 == 0 && PROP_RECORD_UNITS * PROP_RECORD_UNITS_INVERSE == 1u);
constexpr uptr PROP_RECORD_BYTES = PROP_MAX * sizeof(PropRecord);
// The byte as the record's words give it.
inline u8 propPointMarkFromWords(const PropRecord* p) {
    const bool own = p->pointFn.raw() != 0 || p->defaultPoint > 0;
    const bool figure = p->type == PROP_FIGURE_TYPES[0] || p->type == PROP_FIGURE_TYPES[1];
    return static_cast<u8>((own ? PROP_MARK_OWN_POINTS : 0) | (figure ? PROP_MARK_FIGURE : 0));
}
inline u8 propPointMarkOf(const PropRecord* p) {
    const uptr at = reinterpret_cast<uptr>(p) - reinterpret_cast<uptr>(g_propPointMarks.records);
    if (at < PROP_RECORD_BYTES) return g_propPointMarks.mark[(static_cast<u32>(at) >> 3) * PROP_RECORD_UNITS_INVERSE];
    return propPointMarkFromWords(p);
}
inline bool propTriedAtMorePoints(const PropRecord* p) { return propPointMarkOf(p) != 0; }
i32 propCameraListCount();
PropRecord* propCameraListGet(i32 i);                    // null outside the list
i32 propUsableListCount();
PropRecord* propUsableListGet(i32 i);
i32 propOverlayListCount();
PropRecord* propOverlayListGet(i32 i);
void propCallbackListsReset();                            // the prop restart

// ---- Walks over the active list that survive frees -------------------------------------------
struct IterSlot {
    Ptr32<PropRecord> next;
    u32 inUse;
};
static_assert(sizeof(IterSlot) == 8);
constexpr i32 PROP_ITER_SLOTS = 4;
// The active list's head; null when empty. Null (logged once) when all four slots are open.
PropRecord* propIterFirst(IterSlot** outSlot);
PropRecord* propIterNext(IterSlot* slot);                // the saved next, then saves its next
void propIterEnd(IterSlot* slot);
void propIterUnlink(PropRecord* prop);                   // before the prop leaves the active list
void propIterResetAll();
void propIterReleaseAll();
PropRecord* propActiveListHead();
void propActiveListSet(PropRecord* head);

// ---- Look-ups -----------------------------------------------------------------------------------
PropRecord* propFindById(i32 id);                        // the live prop with that level id
PropRecord* propFindChildByKey(i32 id, u32 key);         // attached to level id `id` with `key`
i32 propFindFreeId();                                    // highest free id below the capacity; -1
PropRecord* propResolveHandle(u32* handle);              // a stale handle is cleared to 0
PropRecord* propResolveHandle2(u32* handle);
i32 propCount();                                         // records up to the highest in use
PropRecord* propGetByIndex(i32 i);                       // null outside the array
i32 propCapacity();
// A record in use: it carries a handle and is not on the free list.
inline bool propIsLive(const PropRecord* prop) { return prop && prop->handle != 0 && !(prop->flags & PROP_FLAG_FREE); }
void propSetObjFlags(PropRecord* prop, u32 mask);        // the instance's part mask; frameFlags 0x80
void propOrObjFlags(PropRecord* prop, u32 mask);
void propClearObjFlags(PropRecord* prop, u32 mask);
PropRecord* propListPop(PropRecord** head);
const void* propGetPartPointRow(const PropRecord* prop, i32 part, i32 i);  // 24-byte rows

// ---- Definition accessors ----------------------------------------------------------------------
const char* propDefGetName(i32 definition);
const char* propDefGetModelId(i32 definition);
ModelHeader* propDefGetModel(i32 definition);
void propDefSetModel(i32 definition, ModelHeader* model);
// Loads the definition's model into its row once and gives the prop its instance.
void propModelLoadForChr(PropRecord* prop, i32 definition);
void propModelLoadForProp(PropRecord* prop, i32 definition);

// ---- Collision room lists (rebuilt every early tick) ---------------------------------------
constexpr i32 PROP_ROOM_POOL_WORDS = 5460;
constexpr i32 PROP_ROOM_ALL = 273;                        // a prop in every room
void propRebuildRoomLists();
bool propRoomListAdd(i32 list, i32 room, PropRecord* prop);  // false: not listed (the pool is full)
// Lists props[i] in rooms[i] for each i whose room is not negative; false when any was not listed.
bool propRoomListAddEach(const i16* rooms, PropRecord* props, i32 n);
PropRecord* const* propCollisionList(i32 room, i32* count);  // null and 0 outside
void propRoomListsReset();                               // remembered capacities cleared
i32 propRoomPoolUsed();
u32 propRoomListsLayout();                               // changes with every layout of the pool
// The two uses of the pool: each build lays its lists out from its own remembered capacities
// (Begin: counts cleared) and stores the capacities it reached at its end.
constexpr i32 PROP_ROOM_LISTS_COLLISION = 0;
constexpr i32 PROP_ROOM_LISTS_DRAW = 1;
void propRoomListsBegin(i32 use);
void propRoomListsEnd(i32 use);

// ---- The geometry pool: props' private collision arrays -------------------------------------
constexpr u32 PROP_GEOM_BLOCK_BYTES = 102400;
struct PropGeomBlock {
    Ptr32<PropGeomBlock> next;
    u32 used;
    u8 data[PROP_GEOM_BLOCK_BYTES];
};
void* propGeomAlloc(u32 bytes);                          // zeroed; null over a block or refused
void propGeomPoolReset();                                // restart: the chain kept, emptied
void propGeomPoolDrop();                                 // reset: the chain forgotten
i32 propGeomBlockCount();
void propMakeCollisionCopy(PropRecord* prop);
constexpr u32 PROP_FLAG_OWN_COLLISION = 0x800;

// ---- Bounds and pose copies ------------------------------------------------------------------------
void propBoxFromMinMax(const f32 mn[3], const f32 mx[3], f32 outHalf[3], f32 outCentre[3]);
void propBoxTransform(const Matrix4* m, f32 half[3], f32 centre[3]);  // in place
i32 propBoundsForChr(PropRecord* prop);                  // types 8 and 4096; 0 otherwise
void propBoundsFromParts(PropRecord* prop, f32 outHalf[3], f32 outCentre[3], i32 restPose);
bool propSpansRooms(const PropRecord* prop);
void propCopyAnimState(PropRecord* dst, const PropRecord* src, i32 withTracks);
void propCopyPlacement(PropRecord* dst, const PropRecord* src);
void propCopyInstanceTracks(PropRecord* dst, const PropRecord* src);
void propSwapInstance(PropRecord* prop);
bool propInMarkedRoom(const PropRecord* prop);
bool propBoxesOverlap(const PropRecord* a, const PropRecord* b);
PropRecord* propPickNearPlayer();
bool propPartBounds(const PropRecord* prop, i32 part, f32 outMin[3], f32 outMax[3]);

// ---- Records and their life ------------------------------------------------------------------------
constexpr i32 PROP_MAX_MENUS = 20;                  // the records of the front-end menus level
PropRecord* propAllocRecord(i32 definition, u32 fixedHandle);  // null (logged) when refused
PropRecord* propInitRecord(i32 definition, const f32* position, const f32* angles, u32 fixedHandle);
void propFree(PropRecord* prop);                   // the type's free handler, then the release
i32 propRelease(PropRecord* prop);                 // the free count after it
// Names each step of a release as it is taken ("linked", "tag", "unlink", "glass", "retarget",
// "emitters", "slots", "shots", "decals", "models", "motion", "water", "detach", "sounds",
// "events"); null stops it. For checks of the order.
typedef void (*PropReleaseTraceFn)(const char* step);
void propSetReleaseTrace(PropReleaseTraceFn fn);
bool propHasRoomFor(i32 n);
PropRecord* propNextOfType(PropRecord* after, i32 type);  // -1: any type but room objects
PropRecord* propFindNearestOfType(const f32* point, u32 type);
bool propIsChrBody(const PropRecord* prop);
bool propIsChrBodyPart(const PropRecord* prop);

// ---- The tick's passes ----------------------------------------------------------------------------
void propBuildActiveList();
void propRefreshMoved(PropRecord* prop);
void propUpdateMatrix(PropRecord* prop);
void propAttachedMatrix(PropRecord* prop);
void propFollowParent(PropRecord* prop);
void propAttach(PropRecord* prop, ModelInstance* parent, i32 part, u32 attachFlags);
void propDetach(PropRecord* prop);
void propEnsurePose(PropRecord* prop);
void propUpdatePose(PropRecord* prop);
void propStopDynamic(PropRecord* prop);

// ---- Bounds, rooms, floors and world lists ---------------------------------------------------
// The box: the type's bounds handler, else callback slot 11, else the model's visible parts
// turned by the prop's rotation, grown to its walls.
void propComputeBounds(PropRecord* prop);
// The rooms the box overlaps (at most 10; a box wholly inside an exclusive room keeps only
// the exclusive ones) and the primary room.
void propAssignRooms(PropRecord* prop);
void propSampleFloor(PropRecord* prop);            // floorHeight and floorFace
void propCreateWorldLists(PropRecord* prop);       // at creation: the block and its first build
void propBuildWorldFaces(PropRecord* prop, i32 withBones);
void propBuildWorldFloors(PropRecord* prop, i32 withBones);
// The model's particle emitters follow the prop: each set-up's point and direction through
// the part's bone (withBones) and the prop's matrix. The `emitters` list holds the live
// emitters, one handle word each (null once an emitter has gone).
void propPlaceEmitters(PropRecord* prop, i32 withBones);

// ---- Flag words by selector and small tests ---------------------------------------------------
// `flags` for selectors 0 and 1, `marks` for 2, else null (the four helpers then answer false
// or 0 and change nothing).
u32* propFlagWord(i32 selector, PropRecord* prop);
bool propFlagsAll(PropRecord* prop, i32 selector, u32 bits);
u32 propFlagsAny(PropRecord* prop, i32 selector, u32 bits);
void propFlagsSet(PropRecord* prop, i32 selector, u32 bits);
void propFlagsClear(PropRecord* prop, i32 selector, u32 bits);
bool propBoxContains(const PropRecord* prop, const f32* point);  // strictly inside on all axes
bool propRestsOnFloor(const PropRecord* prop);  // spawn y in [floorHeight, floorHeight + 0.05)
