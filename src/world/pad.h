// Pads: the level's way-points, their lookups and their level hooks.
#pragma once
#include "core/types.h"

constexpr u32 PAD_FLAG_ACTIVE = 1u << 0;
constexpr u32 PAD_FLAG_SECOND = 1u << 11;
constexpr u32 PAD_FLAG_DYNAMIC = 1u << 22;
constexpr i32 PAD_SECOND_BASE = 8000;   // pad numbers of the second pads
constexpr i32 PAD_DYNAMIC_BASE = 8470;

struct PadRecord {
    i32 id;
    u32 flags;
    i16 zone;
    i16 room;
    f32 x, y, z;
    f32 angle;
    u32 sizeClass;
};
static_assert(sizeof(PadRecord) == 32);

struct PadLink {
    u32 word;               // low 16 bits the id; 0x10000 enabled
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

void padPreload();
void padLevelReset();
void padRestartReset();
void padLevelEnd();

i32 padIsValid(const PadRecord* pad);
PadRecord* padGetByNumber(i32 number);
i32 padFindIndexById(i32 id);           // main pad index, second pad number (8000 + index), or -1
i32 padGetCount();                      // main pads
i32 padFindNearestInRoom(const f32* position, i32 room);  // -1 none
PadLink* padFindLink(i32 padA, i32 padB);                  // the link joining two pads, or null
