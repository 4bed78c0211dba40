// Pads: the level's way-points, their links and zone lists, their lookups, the route
// search over them, the zone groups and the spatial pad queries, and their level hooks.
#pragma once
#include "core/types.h"

struct PropRecord;
struct Vector3;

constexpr u32 PAD_FLAG_ACTIVE = 1u << 0;
constexpr u32 PAD_FLAG_OUT_OF_LEVEL = 1u << 10;
constexpr u32 PAD_FLAG_SECOND = 1u << 11;
constexpr u32 PAD_FLAG_INLIFT = 1u << 13;        // gets no room at level start
constexpr u32 PAD_FLAG_COVERDISABLED = 1u << 14;
constexpr u32 PAD_FLAG_DYNAMIC = 1u << 22;
constexpr u32 PAD_FLAG_HASPLACEMENTPAD = 1u << 25;
constexpr u32 PAD_FLAG_FLEEPAD = 1u << 29;
constexpr u32 PAD_FLAG_COVERFILLED = 1u << 30;

constexpr u32 PAD_LINK_ID_MASK = 0xFFFF;
constexpr u32 PAD_LINK_ONE_WAY = 0x2;
constexpr u32 PAD_LINK_EXCLUDED = 0x20;         // left out of searches by default
constexpr u32 PAD_LINK_SLOW = 0x40;
constexpr u32 PAD_LINK_ENABLED = 0x10000;
constexpr u32 PAD_LINK_BLOCKED = 0x20000;
constexpr u32 PAD_LINK_DOOR = 0x80000;
constexpr u32 PAD_LINK_REMOVED = 0x100000;
constexpr u32 PAD_LINK_TEMP_ONE_WAY = 0x200000;

constexpr i32 PAD_SECOND_BASE = 8000;   // pad numbers of the second pads
constexpr i32 PAD_DYNAMIC_BASE = 8470;
constexpr i32 PAD_MAX_MAIN = 2400;
constexpr i32 PAD_MAX_LINKS = 4400;
constexpr i32 PAD_MAX_SECOND = 470;
constexpr i32 PAD_MAX_SECOND_LEVEL100 = 1000;
constexpr i32 PAD_MAX_DYNAMIC = 20;
constexpr i32 PAD_MAX_ZONES = 2400;     // zones a pad file may name (0..2399)
constexpr i32 PAD_SIZE_CLASSES = 20;
constexpr i32 PAD_SPECIAL_LEVEL = 100;

struct PadRecord {
    i32 id;
    u32 flags;
    i16 zone;               // main pads: the zone; second and dynamic pads: the owner's id
    i16 room;
    f32 x, y, z;
    f32 angle;              // degrees
    u32 sizeClass;
};
static_assert(sizeof(PadRecord) == 32);

struct PadLink {
    u32 word;               // low 16 bits the id; PAD_LINK_* bits
    i32 padA, padB;
    f32 factor;
    f32 length;
};
static_assert(sizeof(PadLink) == 20);

// The level's pad arrays: main pads sorted by id, second pads sorted by id, links.
struct PadSet {
    PadRecord* main;
    i32 mainCount;
    PadRecord* second;
    i32 secondCount;
    PadLink* links;
    i32 linkCount;
};
extern PadSet g_pads;

// Counts kept with the arrays.
struct PadCounts {
    i32 zoneCount;
    i32 activeMain, activeSecond;
    i32 innerLinks, crossLinks;
    i32 removedLinks, removedMain, removedSecond;
};
extern PadCounts g_padCounts;

struct PadFlagName {
    const char* name;
    u32 kind;
};
extern const PadFlagName g_padFlagNames[32];
extern const f32 g_padSizes[PAD_SIZE_CLASSES];

// ---- Level hooks ------------------------------------------------------------------------------
void padPreload();
void padLevelReset();
void padRestartReset();
void padLevelEnd();
// Reads a pad file image into the arrays (the level number decides the second pad capacity);
// 0 and no pads when the image is refused, with a log line.
i32 padLoadImage(const void* data, i32 size, i32 level);
// The zone lists and rooms of what padLoadImage read; the last steps of padLevelReset.
void padBuildLevel();
const char* padFileName(i32 level);     // "pad/data/level%d.raw"
void padDynamicReset();                 // every dynamic pad slot free

// ---- Lookups ----------------------------------------------------------------------------------
inline i32 padIsValid(const PadRecord* pad) {
    if (!pad || !(pad->flags & PAD_FLAG_ACTIVE)) return 0;
    if (pad->flags & PAD_FLAG_SECOND) return pad->id >= 9001 ? 1 : 0;
    if (pad->flags & PAD_FLAG_DYNAMIC) return pad->id == -2 ? 1 : 0;
    return pad->id >= 1001 && pad->id <= 9000 ? 1 : 0;
}
// The pad of a main, second or dynamic pad number (null for none or an invalid pad). A main
// pad's is in line: the characters look their pads up many times a frame.
PadRecord* padGetByNumberPlain(i32 number);
inline PadRecord* padGetByNumber(i32 number) {
    if (number >= 0 && number < PAD_SECOND_BASE && number < g_pads.mainCount) {
        PadRecord* p = &g_pads.main[number];
        return padIsValid(p) ? p : nullptr;
    }
    return padGetByNumberPlain(number);
}
i32 padGetIdByNumber(i32 number);
i32 padGetNumber(const PadRecord* pad);
i32 padFindIndexById(i32 id);           // main pad index, second pad number (8000 + index), or -1
PadRecord* padFindById(i32 id);
i32 padGetZone(const PadRecord* pad);
i32 padIndexOf(i32 value, const i32* list, i32 n);
i32 padGetCount();                      // main pads
i32 padZonePads(i32 zone, const i32** list);
const i32* padZoneSecondPads(i32 zone, i32* count);
i32 padZonePadList(i32 zone, const i32** list);
i32 padZoneCrossLinks(i32 zone, const i32** list);
i32 padZoneInnerLinks(i32 zone, const i32** list);
// The inner links of the pad's zone with an end at the pad, in the zone list's order.
i32 padInnerLinksOfPad(i32 pad, const i32** list);
i32 padCountLinks(i32 padIndex);
i32 padGetPlacementPads(i32 number, u32 flags, i32* out, i32 max);
f32 padGetSize(const PadRecord* pad);
f32 padGetSizeByNumber(i32 number);
i32 padIsSeenByCamera(const PadRecord* pad, f32 radius);
PadRecord* padFindSecondByOwner(i32 id);

// ---- Links and dynamic pads ---------------------------------------------------------------------
void padLinkEnable(i32 link);
void padLinkDisable(i32 link);
void padLinkSetOneWay(i32 link);
void padLinkClearOneWay(i32 link);
i32 padAddLink(i32 padA, i32 padB);     // the new link's index, -1 when the array is full
i32 padAddDynamic(const f32* pos, i32 owner, u32 flags);  // pad number, -1 when all slots are used
void padFreeDynamic(i32 number);

// ---- Route search and route distance --------------------------------------------------------------
constexpr i32 PAD_SEARCH_NODES = 1000;  // per tier
void padSetLinkExclude(u32 mask);
void padSetReverse(i32 on);
f32 padLatestRouteCost();
i32 padSearchZones(i32 startPad, i32 goalPad, i16* outLinks, i32 max);
i32 padSearchZonesLimited(i32 startPad, i32 goalPad, i16* outLinks, i32 max, f32 limit);
i32 padSearchInZone(i32 startPad, i32 goalPad, i16* outLinks, i32 max);
i32 padSearchInZoneLimited(i32 startPad, i32 goalPad, i16* outLinks, i32 max, f32 limit);
// Route length between two pads with their positions (the AI module's current pad and position
// of two characters or objects); FLT_MAX when none.
f32 padRouteDistancePads(i32 padA, const f32* posA, i32 padB, const f32* posB, f32 limit, u32 flags);
// Route length between two characters or objects, by their current pads and positions. Both
// answer the length squared unless flags has PAD_ROUTE_LENGTH.
constexpr u32 PAD_ROUTE_LENGTH = 8;
f32 padRouteDistance(const PropRecord* a, const PropRecord* b, f32 limit, u32 flags);
f32 padRouteDistanceBetween(const PropRecord* a, const PropRecord* b);
f32 padNumberDistance(i32 numberA, i32 numberB);
PadLink* padFindLink(i32 padA, i32 padB);  // the enabled link joining two pads, or null
PadLink* padFindLinkMasked(i32 numA, i32 numB, u32 need, u32 forbid);
i32 padFindLinkIndex(i32 idA, i32 idB);
// The ends of a zone route's link: near lies in zone (its pad A when both do).
void padLinkEnds(const PadLink& l, i32 zone, i32* near, i32* far);
i32 padGetNeighbours(i32 pad, i32* outPads, i32* outLinks, i32 max, u32 exclude, u32 mode);
i32 padGetNeighbourPads(i32 pad, i32* outPads, i32 max, u32 exclude, u32 mode);
void padGetNeighbourhood(i32 pad, i32* outPads, i32* nPads, i32* outLinks, i32* nLinks, i32 max);
i32 padLinkCorridorContains(i32 link, const f32* pos, f32 margin);
i32 padNearestFromList(const f32* pos, f32* minDist2, const i32* list, i32 n);
i32 padNearPadOrLinks(i32 number, const f32* pos, f32 margin, u32 exclude);
void padClampToPad(i32 number, f32 margin, f32* pos);
// The entry (pad index, or id when byId) of the lowest AI cost up to the first negative entry;
// near-equal costs are settled by a coin toss. -1 when none.
i32 padCheapestInList(const i32* list, i32 n, i32 byId);

// ---- Zone groups and spatial queries ----------------------------------------------------------------
constexpr i32 PAD_GROUP_ENTRIES = 20;
constexpr i32 PAD_GROUP_FLEE_SLOTS = 5;
constexpr i32 PAD_GROUP_DEPTH = 10;
constexpr i32 PAD_MAX_GROUPS = 256;
constexpr u32 PAD_GROUP_DISABLED = 0x80;
constexpr u32 PAD_GROUP_COUNTED = 0x0E;       // any of these asks for occupancy counting
constexpr u32 PAD_GROUP_OCCUPANCY = 0x70;     // levels 1 to 3

struct PadGroup {           // a row of the level descriptor's zone group table
    u32 first;
    u32 flags;
    i32 entryCount;
    i32 entries[PAD_GROUP_ENTRIES];  // k >= 0 a zone; k < 0 the group -1 - k
};
static_assert(sizeof(PadGroup) == 92);

struct PadFleeSlot {
    i32 pad;                // -1 empty
    i32 lastUse;            // ticks
};
struct PadGroupState {
    u32 flags;
    Ptr32<PadRecord> centre;
    PadFleeSlot flee[PAD_GROUP_FLEE_SLOTS];
};
static_assert(sizeof(PadGroupState) == 48);

typedef i32 (*PadGroupAcceptFn)(i32 zone, i32 group, void* ctx);

// The zone group table the pads use (the level descriptor's at each reset; tests set their own).
void padGroupsSet(const PadGroup* groups, i32 count);
i32 padGroupCount();  // rows of the zone group table in use
i32 padGroupContains(i32 zone, i32 group);
i32 padGroupExpand(i32 group, i32* out, i32 max);
i32 padFindGroupOf(i32 zone);
i32 padZoneInFlaggedGroup(i32 zone, u32 flags);
void padGroupSetEnabled(i32 group, i32 on);
u32 padGroupFlags(i32 group);
i32 padGroupFind(i32 zone, i32 group, PadGroupAcceptFn accept, void* ctx, i32* outGroup);
i32 padGroupCollect(i32 group, PadGroupAcceptFn accept, void* ctx, i32* out, i32 max);
PadRecord* padGroupCentrePad(i32 group);
i32 padGroupNextFleePad(i32 group, i32 markUsed, i32 fallback);
void padGroupUpdateOccupancy();
i32 padRouteLeaveGroup(i32 group, i32 startPad, i32 goalPad);

i32 padFindNearest(const f32* pos, f32 minDist);
i32 padFindNearestPlain(const f32* pos, f32 minDist);  // the same answer by a walk over every pad
i32 padFindNearestEdge(const f32* pos, f32 minDist);
i32 padFindWithinRadius(const f32* pos, f32 radius, i32 max, i32* out);
i32 padFindNearestInRoom(const f32* position, i32 room, f32 minDist = 0.0f);  // -1 none
i32 padFindNearestInList(const f32* pos, const i32* list, i32 n);
i32 padZoneNeighbourZones(i32 zone, i32* out, i32 max, u32 exclude);
i32 padBestAlignedPad(const f32* pos, i32 pad, const i32* list, i32 n);
