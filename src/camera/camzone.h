// Camera zones: the level's zone records with their links, the search for the zone that
// holds a point, the per-zone object lists and the room parts a zone leaves out.
#pragma once
#include "core/maths.h"
#include "core/types.h"

struct CameraRecord;
struct CameraSetup;
struct PropRecord;

constexpr i32 CAMZONE_MAX = 300;
constexpr i32 CAMZONE_PROP_LISTS = 5;
constexpr i32 CAMZONE_PROPS_PER_LIST = 3;
constexpr u32 CAMZONE_PROP_MARK = 0x80000;     // prop flag while its zone's camera is active
constexpr u32 CAMZONE_ROOM_DRAW_RESET = 0xE001;  // room instances' part mask between views

extern i32 g_camZoneHandOver;  // the zone hand-over word, 1 at every level start

// Neighbours of a rail or quadrilateral zone. Quadrilateral: slot k is camera edge k; rail:
// slot 3 end A, slot 1 end B, slots 0 and 2 a quadrilateral neighbour.
struct ZoneLink {
    Ptr32<ZoneLink> link[4];
    i32 linkEdge[4];
};
static_assert(sizeof(ZoneLink) == 32);

struct ZonePropList {
    i32 zone;
    i32 count;
    u32 handles[CAMZONE_PROPS_PER_LIST];
};
static_assert(sizeof(ZonePropList) == 20);

// The background hands over the level's zones (file order) and, per room 0..roomCount, the
// zero-ended list of the zones in it; null and 0 when the level has none.
void camZonePublish(CameraSetup* zones, i32 count, const Ptr32<Ptr32<CameraSetup>>* roomLists, i32 roomCount);
void camZoneLinksBuild();
// A zone's table in a level file image of `size` bytes: relocated in place and checked
// against the file; false, with the table dropped, when it does not fit.
bool camZoneRelocateTable(CameraSetup* zone, u8* base, u32 size);
CameraSetup* camZoneFirstSetup();    // null when the level has no zones
i32 camZoneCount();
CameraSetup* camZoneGet(i32 index);   // null outside the zones
i32 camZoneIndexOf(const CameraSetup* setup);  // -1 for a setup outside the zone array
ZoneLink* camZoneLinks(i32 index);    // null outside the zones or before the links are built

void camFindZone(const Vector3* point, i32 room, CameraSetup** primary, CameraSetup** secondary,
                 const CameraSetup* current, const CameraSetup* currentNext);
void camUpdateZoneForTarget(CameraRecord* cam, PropRecord* target);

void camZonePropListReset();
void camZonePropAdd(i32 zone, u32 handle);
void camZonePropsMark();
void camZonePropsUnmark();
const ZonePropList* camZonePropLists(i32* count);

void camZoneShowParts();
void camZoneResetRoomDraw();
u32 camZoneCutTest(CameraRecord* cam);
