// The background level: rooms joined by portals, occluders, camera zones and the block
// table from one relocatable file per level; the rooms' derived data and props; the
// portal walk that decides what each camera sees, and the room drawing.
#pragma once
#include "core/types.h"

struct ModelHeader;
struct PropRecord;
struct Vector3;
struct CameraSetup;

constexpr i32 BG_MAX_ROOMS = 250;          // per-camera and per-room tables
constexpr i32 BG_MAX_PORTAL_VERTS = 15;    // the clipper holds 20; five planes add one each
constexpr i32 BG_CLIP_VERTS = 20;
constexpr i32 BG_MAX_OCCLUDER_VERTS = 7;
constexpr i32 BG_MAX_BLOCKS = 100;
constexpr i32 BG_ROOM_PROP_BASE = 974;     // room n is prop definition 974 + n
constexpr i32 BG_VISIBLE_BYTES = 288;
constexpr i32 BG_MAX_DEPTH = 79;
constexpr i32 BG_ROOM_LIST_GLOBAL = 273;

// Room flags (RoomInfo::flags).
constexpr u16 ROOM_FLAG_SPECIAL_FLOOR = 0x01;
constexpr u16 ROOM_FLAG_SPECIAL_WALL = 0x02;
constexpr u16 ROOM_FLAG_PLAYER = 0x04;
constexpr u16 ROOM_FLAG_LATE = 0x08;
constexpr u16 ROOM_FLAG_VISIT = 0x10;
constexpr u16 ROOM_FLAG_LEVEL = 0x20;
constexpr u16 ROOM_FLAG_NOT_RESIDENT = 0x40;

struct RoomBox {
    f32 min[3], max[3];
};
static_assert(sizeof(RoomBox) == 24);

struct RoomInfo {
    Ptr32<ModelHeader> model;
    Ptr32<i32> portals;            // i32 count, then count portal ids
    Ptr32<u8> unused08;
    Ptr32<Ptr32<RoomBox>> boxes;   // zero-ended
    f32 boxA[6];                   // query bounds
    f32 boxC[6];                   // collision bounds (floors, movement)
    f32 boxD[6];
    u8 unused58[24];
    f32 boxB[6];                   // the model's bounds
    f32 size[3];
    f32 centre[3];
    f32 radius;
    f32 volume;
    f32 floorArea;
    f32 coveredArea;
    i16 floorFaceCount;
    u16 flags;                     // ROOM_FLAG_*
};
static_assert(sizeof(RoomInfo) == 180);
static_assert(offsetof(RoomInfo, boxB) == 0x70);
static_assert(offsetof(RoomInfo, flags) == 0xB2);

struct Portal {
    i32 roomA, roomB;
    f32 normal[3];                 // from room A into room B
    i16 vertexCount;
    u16 closedMask;                // bit i: closed for camera i
    // vertexCount x f32 x, y, z follow; the first is also the plane's point
    f32* verts() { return reinterpret_cast<f32*>(this + 1); }
    const f32* verts() const { return reinterpret_cast<const f32*>(this + 1); }
};
static_assert(sizeof(Portal) == 24);

struct Occluder {
    f32 normal[3];
    f32 d;                         // n . p + d = 0
    i16 vertexCount;
    u8 flags;                      // bit 0: chosen for the current camera
    u8 unused;
    const f32* verts() const { return reinterpret_cast<const f32*>(this + 1); }
};
static_assert(sizeof(Occluder) == 20);

struct PortalState {
    i16 x0, y0, x1, y1;            // screen rectangle of the latest walk
    f32 box[6];                    // AABB of the portal polygon
    u16 pendingChange;             // one bit per camera index
    u16 pendingClosed;
};
static_assert(sizeof(PortalState) == 36);

struct BlockRecord {
    Ptr32<u8> data;
    u32 expiry;                    // keep-alive tick
};
static_assert(sizeof(BlockRecord) == 8);

struct ZoneBlockRow {
    i32 blocks[6];                 // -1 empty
};
static_assert(sizeof(ZoneBlockRow) == 24);

// The level file's header: twelve words.
struct BgFileHeader {
    u32 textureRows;
    u32 rooms;
    u32 portals;
    u32 tagged;
    u32 cameraZones;
    u32 flare0, flare1;
    u32 visibility;
    u32 unused20;
    u32 blocks;
    u32 materials;
    u32 occluders;
};
static_assert(sizeof(BgFileHeader) == 48);

// ---- Level hooks ------------------------------------------------------------------------------
void bgPreloadLevelFile();
void bgPreloadTextures();
void bgLevelReset();
void bgResetRooms();
void bgLevelEnd();
void bgLateTick();

// The level file's name for a level number.
void bgLevelFileName(char* out, u32 size, i32 level);
// Loads a level file image (of `size` bytes, relocated in place). A null image gives an
// empty level. Used by bgLevelReset and by tests that hand in a kit-made image.
void bgLoadLevelImage(u8* image, u32 size);
// Counts the level images loaded: what was read from the room collision of an earlier count
// no longer holds.
u32 bgLoadSerial();

// ---- Rooms and portals ------------------------------------------------------------------------
i32 bgRoomCount();
RoomInfo* bgRoomGet(i32 room);     // null outside 1..N
void bgRoomGetBoundsPtr(i32 room, f32** min, f32** max);
void bgRoomGetBounds(i32 room, f32 min[3], f32 max[3]);
f32 bgRoomTopY(i32 room);
void bgRoomSetFlags(i32 room, u16 bits);
Ptr32<RoomBox>* bgRoomGetPointerList(i32 room);
struct ModelPart* bgRoomGetModel(i32 room);
i32 bgRoomFaceCount(i32 room, i32 loaded);
Ptr32<u8>* bgRoomFaceList(i32 room, i32 loaded);
// Both at once: the count, and the list through `list`.
i32 bgRoomFloorFaces(i32 room, Ptr32<u8>** list);
i32 bgRoomWallCount(i32 room, i32 loaded);
Ptr32<u8>* bgRoomWallList(i32 room, i32 loaded);
PropRecord* bgRoomGetProp(i32 room);
i32 bgRoomNeighbours(i32 room, i32* out, i32 max);
void* bgFindTaggedRecord(u32 id);
f32 bgFaceArea(const u8* face);
bool bgRoomFaceWeightValid(i32 room, const u8* face);
void bgRoomSetup(i32 room);

Portal** bgPortalList(i32* count);
Portal* bgPortalGet(i32 id);
i32 bgPortalCount();
PortalState* bgPortalState(i32 id);
void bgPortalOpen(i32 id);
void bgPortalClose(i32 id);
void bgPortalOpenForCamera(i32 id, i32 cam);
void bgPortalCloseForCamera(i32 id, i32 cam);
i32 bgPortalFind(i32 room, i32 other);
void bgPortalOpenBetween(i32 a, i32 b);
void bgPortalCloseBetween(i32 a, i32 b);
i32 bgOccluderCount();
Occluder* bgOccluderGet(i32 id);

// The room visibility table of a streamed-texture level: the zero-ended list of a room.
const i32* bgRoomVisibilityList(i32 room);
u8* bgVisibleBytes();              // 288 bytes; byte r = 1 when some camera sees room r

// ---- Visibility and drawing -------------------------------------------------------------------
void bgVisibilityUpdate();
void bgBuildRoomLists();
void bgUpdateRoomVisibleFlags();
void bgDrawRooms();
// The prop's clipRect for the current view: the union of the screen rectangles through which
// the camera sees its rooms, within the viewport; the whole viewport outside rooms 1-250.
void bgPropClipRect(PropRecord* prop);
// Run before and after the draw pass lists the objects by room.
void bgRoomVisibilityBegin();
void bgRoomVisibilityEnd();
// A box's eight corners against the current camera's view planes: -1 when every corner lies
// outside one plane (the box cannot be seen), 1 when it crosses a plane, 0 wholly inside.
// `outCrossed` (may be null) gets the planes crossed, one bit each.
i32 bgViewTest(const Vector3 corners[8], u32* outCrossed);
// The same answer for the axis-aligned box min..max, from its centre and half size.
i32 bgViewTestBox(const f32 min[3], const f32 max[3], u32* outCrossed);
// bgViewTestBox(min, max, null) < 0 for the box centre +/- half (centre (min + max) / 2, half
// (max - min) / 2), for a caller that has those and needs only whether the box is seen. Many
// boxes of one view: the planes of bg/bgviewplanes.h.
bool bgViewCullsBox(const f32 centre[3], const f32 half[3]);
i32 bgOccludedBox(const f32 min[3], const f32 max[3]);
void bgPortalRequestClose(i32 portal, i32 cameraIndex);
void bgPortalRequestOpen(i32 portal, i32 cameraIndex);
i32 bgRoomsDrawnByCamera0();
bool bgPortalOccluded(i32 portal);

// ---- Room tracking, rays and sweeps -----------------------------------------------------------
i32 bgPortalStep(const Vector3* from, const Vector3* delta, i32 room, i32 prevRoom, i32 unbounded,
                 Vector3* outPoint, Vector3* outRemain);
i32 bgFindRoomAlongSegment(const Vector3* from, i32 room, const Vector3* delta, i32 unbounded);
// Which rooms have only upright portals (a walk straight up or down stays in them) is found
// once for each level; off, each walk asks the room's portals.
void bgUprightRoomsKeptEnable(bool on);
// One byte per room (0 .. BG_MAX_ROOMS): 1 while the room is loaded and streamed in.
const u8* roomActiveBytes();
i32 bgIsRoomOnSegment(const Vector3* from, i32 room, const Vector3* delta, i32 unbounded, i32 target);
i32 bgSegmentRoomsReady(const Vector3* from, i32 room, const Vector3* delta, i32 unbounded, i32* outLastRoom);
PropRecord* bgRayCastWorld(i32 room, const Vector3* start, const Vector3* delta, i32 unbounded, Vector3* outPoint,
                           Vector3* outNormal, i32* outEndRoom, void** outFace, u32 excludeTypes);
PropRecord* bgRayCastObjects(i32 room, const Vector3* start, const Vector3* delta, i32 unbounded, Vector3* outPoint,
                             Vector3* outNormal, i32* outEndRoom, i32 a8, i32 a9, i32 a10);
// Whether bgRayCastObjects of the segment (bounded, without glass) finds an object: the same
// answer, ending at the first hit that settles it; the hit records stay as they were (no hit
// is committed), and no point, normal or end room is worked out.
bool bgRayMeetsObjects(i32 room, const Vector3* start, const Vector3* delta, i32 a8, i32 a9);
i32 bgSweepSphere(i32 a1, const Vector3* from, const Vector3* delta, f32 radius, i32 a5, u32* hit, i32 a7, i32 a8,
                  i32 a9);
i32 bgQueryRoomsInBox(i32 a1, const f32 box[6], i32* out, i32 max);
i32 bgFindRoomsInBox(const f32 box[6], i32* out, i32 max);
i32 bgCountRoomsInBox(i32 a1, const f32 box[6]);
i32 bgFindRoomsBelowBox(i32 a1, const f32 box[6], i32* out, i32 max);
// The rooms the column grid lists under a box's x-z extent, ascending: every room that can lie
// below the box or below a smaller one inside it (bgFindRoomsBelowBox answers those of them
// that bgRoomLiesBelowBox keeps, in this order). *ids points into the grid for one cell, else
// to own (up to max). -1 (ids null) without a grid, for a box that is not one, or over max.
i32 bgRoomsOfColumnCells(const f32 box[6], const u8** ids, u8* own, i32 max);
bool bgRoomLiesBelowBox(i32 room, const f32 box[6]);
// The positions in rooms[0..n) of the rooms bgRoomLiesBelowBox keeps, in order, at most max.
i32 bgRoomsLyingBelowBox(const u8* rooms, i32 n, const f32 box[6], i32* index, i32 max);
// bgRoomsOfColumnCells for the square of half-side radius around (x, z), with each room's least
// top of a box over the point (leastTop) and over the square (leastTopReach) for which
// bgRoomLiesBelowBox keeps it (not a number when no top does).
// With radius BG_SPOT_REACH the answer is read, where it can be, from a grid of finer cells
// made with the column grid at each level load; off, it is always worked out.
constexpr f32 BG_SPOT_REACH = 0.1f;
i32 bgColumnSpotRooms(f32 x, f32 z, f32 radius, const u8** ids, u8* own, i32 max, f32* leastTop, f32* leastTopReach);
void bgSpotGridEnable(bool on);
i32 bgFindRoomsInBoxD(i32 room, const f32 box[6], i32* out, i32 max);
i32 bgFindRoomsInBoxC(i32 room, const f32 box[6], i32* out, i32 max);
i32 bgFindRoomsNearPoint(const Vector3* pos, f32 radius, i32* out, i32 max);
i32 bgFindRoomsAtPoint(const Vector3* pos, i32* out, i32 max);
void bgRoomsOverlapBox(u8* outFlags, const f32 box[6]);
i32 bgRoomZone(i32 room);
