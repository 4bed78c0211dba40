// Spatial k-d trees: compact, read-only trees over axis-aligned boxes, built once when a
// level loads and queried many times a frame.
//
// Nodes are u16 words in a heap layout from index 1 (children of i at 2i below the split
// and 2i + 1 above it): bits 14-15 the split axis, or 3 for a leaf; bits 0-13 the split
// as a fraction of the node's cell in 1/16383 steps, or a leaf's offset into leafData.
// leafData[0] = 0 is the shared empty leaf; a leaf is a count followed by that many ids.
// An item that straddles a split is listed on both sides.
#pragma once
#include "core/maths.h"

constexpr u16 KDTREE_LEAF = 0xC000;
constexpr u16 KDTREE_FIELD_MASK = 0x3FFF;
constexpr f32 KDTREE_SPLIT_SCALE = 6.103888e-5f;   // 1/16383
constexpr f32 KDTREE_PAD_SCALE = 3.051944e-5f;     // item boxes widen by this of the tree's size

struct KdTree {                      // 32 bytes
    Ptr32<u16> nodes;                // indexed from 1
    Ptr32<u16> leafData;
    f32 boxMin[3];                   // the union of the item boxes before they were widened
    f32 boxMax[3];
};
static_assert(sizeof(KdTree) == 32);

struct KdTreeItem {                  // 28 bytes
    u32 id;                          // the low 16 bits are stored
    f32 min[3];
    f32 max[3];
};
static_assert(sizeof(KdTreeItem) == 28);

struct KdTreeParams {                // 8 bytes
    i32 maxLeafItems;
    i32 maxDepth;
};
static_assert(sizeof(KdTreeParams) == 8);

// Supplies the node and leaf arrays (the background takes level memory). It must not take
// local memory: the build's temporaries live there and are freed newest first.
typedef void* (*KdTreeAllocFn)(u32 bytes);
// Returning 1 stops the walk and makes the query return 1.
typedef i32 (*KdTreeBoxFn)(const Vector3* queryMin, const Vector3* queryMax, void* arg,
                           i32 count, const u16* ids);

// Widens the caller's item boxes in place. Returns 1, or 0 with the tree left empty (and
// a log line) when its leaf lists would not fit the nodes' 14-bit offsets.
i32 kdtreeBuild(KdTree* tree, const KdTreeParams* params, KdTreeItem* items, i32 count,
                KdTreeAllocFn alloc);
// Item count of the leaf whose cell holds the point, with its ids; 0 outside the tree's
// box (bounds included). A point on a split goes above it.
i32 kdtreeFindLeaf(const KdTree* tree, const Vector3* point, const u16** outItems);
// Visits every leaf whose cell the box overlaps (touching counts).
i32 kdtreeQueryBox(const KdTree* tree, const Vector3* queryMin, const Vector3* queryMax,
                   KdTreeBoxFn callback, void* arg);
