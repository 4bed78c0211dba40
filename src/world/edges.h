// The level's climbing edges: three lists of wall faces the player can take hold of (ladders,
// edges to hang from, edges to climb onto or vault over), read with the level's pads from
// "pad/edgedata/level%d.raw". A record is a wall face (its first eight words: a layer word,
// the flag word, corner A and corner B; A is the foot of a ladder, B its top) whose
// neighbours are linked at the ends the faces share.
#pragma once
#include "core/types.h"
#include "world/move.h"

constexpr i32 EDGE_LIST_LADDERS = 0, EDGE_LIST_HANG = 1, EDGE_LIST_CLIMB = 2, EDGE_LISTS = 3;
constexpr i32 EDGE_MAX_PER_LIST = 512;
constexpr u32 EDGE_RECORD_WORDS = 8;

// Flag word bits of the climbing edges.
constexpr u32 EDGE_FLAG_BAR = 0x10;          // a bar to hang from (the legs hang free)
constexpr u32 EDGE_FLAG_SOFT = 0x20;         // a soft landing / the slide variant
constexpr u32 EDGE_FLAG_FENCE = 0x80;        // a fence to vault
constexpr u32 EDGE_FLAG_CLIMBABLE = 0x100;   // an edge to climb onto

// Faces shorter than this on the floor plane have no direction: the tests skip them.
constexpr f32 EDGE_MIN_LENGTH = 1e-4f;

const char* edgeFileName(i32 level);  // "pad/edgedata/level%d.raw"
// Reads an edge image: three counts (ladders, hang edges, climb edges) and the records
// after them. A count past the image or above the list size refuses the image with a log
// line (no edges, answer -1); otherwise the number of records read.
i32 edgeLoadImage(const void* data, i32 size);
void edgeClear();
void edgeLevelReset(i32 level);  // the level's file, or no edges without one

i32 edgeCount(i32 list);
WallEdge* edgeAt(i32 list, i32 index);
// Test and tool hook: appends a record to a list (linked afresh); null when full.
WallEdge* edgeAdd(i32 list, u32 word0, u32 flags, const f32 a[3], const f32 b[3]);

// The length of a face on the floor plane, its along-direction and outward normal
// n = (B.z - A.z, A.x - B.x) / L; false (nothing written) for a face shorter than
// EDGE_MIN_LENGTH.
bool edgeFrame(const WallEdge* e, f32* length, f32 u[2], f32 n[2]);
// The squared floor-plane distance from p to the face's segment.
f32 edgeDistanceSq(const WallEdge* e, const f32 p[3]);
// The nearest face of a list whose box, grown by `half` on the floor plane and by `up`
// and `down` vertically around p, holds p, within maxSq (squared); null when none. Faces
// shorter than EDGE_MIN_LENGTH are skipped.
const WallEdge* edgeNearest(i32 list, const f32 p[3], f32 half, f32 up, f32 down, f32 maxSq, f32* outSq);
// The list a face belongs to, -1 for none.
i32 edgeListOf(const void* face);

// The face linked at an end (0 the A end, 1 the B end) when the wall continues there within
// the angle limits 95 and 60 degrees; 0 and nulls otherwise. room is the asking room.
i32 bgFaceNextLinkedDefault(i32 room, const void* face, i32 end, const void** outFace, f32* outLength);
