// Spatial k-d trees: build from item boxes, point lookup and box query.
#include "core/kdtree.h"

#include <cstring>

#include "core/geom.h"
#include "core/mem.h"
#include "platform/win32_log.h"

namespace {

// At the full depth of 24 the node array is 2 << 24 words of two bytes, 64 MiB. The limit also
// bounds the recursion in split, writeNode and BoxWalk::visit.
constexpr i32 KDTREE_MAX_DEPTH = 24;   // keeps the node array's byte count in 32 bits
constexpr i32 COST_INVALID = 0x7FFFFFFF;

// Build temporaries come from local memory; each block links to the one before it so
// that they can be freed newest first.
struct alignas(16) TempBlock {
    TempBlock* prev;
};
static_assert(sizeof(TempBlock) == 16);

// A node while the build runs. Its cell bounds come from the exact split values, whereas the
// finished tree has only rounded fractions, from which the queries work the cells out again.
struct BuildNode {
    KdTreeItem** items;
    i32 count;
    f32 fraction;
    i32 axis;
    BuildNode* children;   // a pair, null for a leaf
    f32 cellMin[3];
    f32 cellMax[3];
};

struct Builder {
    const KdTreeParams* params;
    TempBlock* last = nullptr;
    // Deepest level reached, with the root at 0. kdtreeBuild sizes the node array from it: depth 2
    // gives 2 << 2 = 8 words, enough for indexes 1 to 7.
    i32 depth = 0;

    // Returns the memory just after the header. Blocks are never freed singly, so child nodes and
    // item lists stay valid until freeAll, which must wait until writeNode has read them.
    void* temp(u32 bytes) {
        TempBlock* b = static_cast<TempBlock*>(memAlloc(bytes + sizeof(TempBlock), MEM_LOCAL));
        b->prev = last;
        last = b;
        return b + 1;
    }
    void freeAll() {
        while (last) {
            TempBlock* prev = last->prev;
            memFree(last);
            last = prev;
        }
    }

    // Splits a node and, by a loop, its upper children; lower children by recursion.
    void split(BuildNode* node, i32 k) {
        for (;;) {
            if (k > depth) depth = k;
            node->children = nullptr;
            if (node->count <= params->maxLeafItems || k >= params->maxDepth) return;
            i32 cost[3];
            f32 where[3] = {0.0f, 0.0f, 0.0f};
            for (i32 a = 0; a < 3; ++a) {
                cost[a] = COST_INVALID;
                for (i32 j = 0; j < node->count; ++j) {
                    // Only the items' upper faces are tried as planes. Item j has max equal to s
                    // and so never goes above, which makes the upper child smaller than its
                    // parent. The counting is quadratic in the item count, on each axis.
                    const f32 s = node->items[j]->max[a];
                    i32 nL = 0, nR = 0;
                    for (i32 m = 0; m < node->count; ++m) {
                        if (node->items[m]->min[a] <= s) ++nL;
                        if (node->items[m]->max[a] > s) ++nR;
                    }
                    const i32 both = nL + nR - node->count;
                    // A plane that leaves every item below gains nothing. Refusing it makes the
                    // lower child smaller than its parent as well, so splitting ends even without
                    // the depth limit.
                    if (both == node->count || nL == node->count) continue;
                    // Imbalance plus the number of items listed twice. For intervals 0..1, 2..3
                    // and 4..5, s = 1 gives nL 1, nR 2, cost 1; s = 3 also costs 1, but the strict
                    // comparison keeps the first; s = 5 has nL 3 and is refused.
                    const i32 c = (nL > nR ? nL - nR : nR - nL) + both;
                    if (c < cost[a]) {
                        cost[a] = c;
                        where[a] = s;
                    }
                }
            }
            i32 a = 0;
            // On equal cost the later axis wins: z before y before x.
            if (cost[1] <= cost[a]) a = 1;
            if (cost[2] <= cost[a]) a = 2;
            // With no usable plane on any axis, as when all boxes overlap one another, the node
            // stays a leaf even if it holds more than maxLeafItems.
            if (cost[a] == COST_INVALID) return;
            const f32 s = where[a];
            const f32 extent = node->cellMax[a] - node->cellMin[a];
            f32 fraction = extent > 0.0f ? (s - node->cellMin[a]) / extent : 0.0f;
            // Written as a negation so that a NaN also becomes 0. The range 0..1 is what writeNode
            // needs, since a larger value would spill into the axis bits.
            if (!(fraction >= 0.0f)) fraction = 0.0f;
            if (fraction > 1.0f) fraction = 1.0f;
            node->axis = a;
            node->fraction = fraction;

            i32 nL = 0, nR = 0;
            // The search kept only the best plane, so both sides are counted again, with the same
            // two tests as the filling loop below, to size one block for both lists.
            for (i32 m = 0; m < node->count; ++m) {
                if (node->items[m]->min[a] <= s) ++nL;
                if (node->items[m]->max[a] > s) ++nR;
            }
            BuildNode* ch = static_cast<BuildNode*>(temp(2 * sizeof(BuildNode)));
            KdTreeItem** lists = static_cast<KdTreeItem**>(
                temp(static_cast<u32>(nL + nR) * sizeof(KdTreeItem*)));
            ch[0].items = lists;
            ch[1].items = lists + nL;
            ch[0].count = ch[1].count = 0;
            for (i32 m = 0; m < node->count; ++m) {
                KdTreeItem* it = node->items[m];
                if (it->min[a] <= s) ch[0].items[ch[0].count++] = it;
                if (it->max[a] > s) ch[1].items[ch[1].count++] = it;
            }
            for (i32 c = 0; c < 2; ++c) {
                std::memcpy(ch[c].cellMin, node->cellMin, sizeof ch[c].cellMin);
                std::memcpy(ch[c].cellMax, node->cellMax, sizeof ch[c].cellMax);
                ch[c].axis = 0;
                ch[c].fraction = 0.0f;
                ch[c].children = nullptr;
            }
            // Each child inherits the parent's cell and has one face moved to the plane. The next
            // fraction is relative to this smaller cell, so precision grows with depth.
            ch[0].cellMax[a] = s;
            ch[1].cellMin[a] = s;
            node->children = ch;
            split(&ch[0], k + 1);
            node = &ch[1];
            ++k;
        }
    }
};

// Leaf offsets in write order; false when one would not fit 14 bits.
bool leafSpace(const BuildNode* node, u32* words) {
    if (node->children)
        return leafSpace(&node->children[0], words) && leafSpace(&node->children[1], words);
    if (node->count == 0) return true;
    // Only the start of a list has to fit 14 bits; its ids may run on past that. The count is
    // stored in one u16, hence the second limit. Leaves of 3 and 2 items start at 1 and 5, and the
    // total becomes 8.
    if (*words > KDTREE_FIELD_MASK || node->count > 0xFFFF) return false;
    *words += static_cast<u32>(node->count) + 1;
    return true;
}

void writeNode(const BuildNode* node, u32 index, u16* nodes, u16* leafData, u32* offset) {
    if (node->children) {
        // Rounds to the nearest step: fraction 0.25 gives 4096.25, stored as 4096. Fraction 1
        // gives 16383, which just fills the field, and the axis is at most 2, so an inner node
        // never looks like a leaf.
        nodes[index] = static_cast<u16>((node->axis << 14) |
                                        static_cast<u32>(node->fraction * 16383.0f + 0.5f));
        writeNode(&node->children[0], 2 * index, nodes, leafData, offset);
        writeNode(&node->children[1], 2 * index + 1, nodes, leafData, offset);
        return;
    }
    if (node->count == 0) {
        // Offset 0 leads to the shared zero count, so readers need no special case for empty
        // leaves.
        nodes[index] = KDTREE_LEAF;
        return;
    }
    nodes[index] = static_cast<u16>(KDTREE_LEAF | *offset);
    leafData[*offset] = static_cast<u16>(node->count);
    for (i32 i = 0; i < node->count; ++i)
        leafData[*offset + 1 + i] = static_cast<u16>(node->items[i]->id);
    *offset += static_cast<u32>(node->count) + 1;
}

// Null nodes are the mark of an empty tree that both queries test first.
void clearTree(KdTree* tree) {
    tree->nodes = nullptr;
    tree->leafData = nullptr;
    for (i32 a = 0; a < 3; ++a) {
        tree->boxMin[a] = GEOM_FAR;
        tree->boxMax[a] = -GEOM_FAR;
    }
}

// Decodes a split within the current cell, so a walk must narrow its cell at each step exactly as
// the tree does. In a cell from 0 to 100, the stored 4096 gives about 25.0015.
f32 splitAt(u16 node, const f32* cellMin, const f32* cellMax, i32 a) {
    return cellMin[a] + static_cast<f32>(node & KDTREE_FIELD_MASK) * KDTREE_SPLIT_SCALE *
                            (cellMax[a] - cellMin[a]);
}

struct BoxWalk {
    const KdTree* tree;
    const Vector3* qMin;
    const Vector3* qMax;
    KdTreeBoxFn callback;
    void* arg;

    // Narrows one face of the caller's cell arrays for each descent and puts it back afterwards,
    // so one pair of arrays serves the whole walk.
    i32 visit(u32 i, f32* cellMin, f32* cellMax) const {
        const u16 node = tree->nodes[i];
        const i32 a = node >> 14;
        if (a == 3) {
            const u16* leaf = tree->leafData + (node & KDTREE_FIELD_MASK);
            // The ids are candidates: a listed item need not touch the query box, an item on both
            // sides of a split can come up in several leaves, and the count can be 0.
            return callback(qMin, qMax, arg, leaf[0], leaf + 1);
        }
        const f32 split = splitAt(node, cellMin, cellMax, a);
        i32 r = 0;
        if ((&qMin->x)[a] <= split) {
            const f32 keep = cellMax[a];
            cellMax[a] = split;
            r = visit(2 * i, cellMin, cellMax);
            cellMax[a] = keep;
            if (r == 1) return 1;
        }
        if ((&qMax->x)[a] >= split) {
            const f32 keep = cellMin[a];
            cellMin[a] = split;
            const i32 r2 = visit(2 * i + 1, cellMin, cellMax);
            cellMin[a] = keep;
            // Only a result of 1 stops the walk. Any other result from the lower side is dropped
            // here in favour of the upper side's.
            return r2;
        }
        return r;
    }
};

}  // namespace

i32 kdtreeBuild(KdTree* tree, const KdTreeParams* params, KdTreeItem* items, i32 count,
                KdTreeAllocFn alloc) {
    clearTree(tree);
    if (params->maxDepth < 0 || params->maxDepth > KDTREE_MAX_DEPTH) {
        logPrintf("kdtree: depth %d out of range 0..%d, tree not built\n", params->maxDepth,
                  KDTREE_MAX_DEPTH);
        return 0;
    }
    // No items still make a valid tree: one empty leaf in a box of zero size at the origin.
    if (count < 0) count = 0;
    f32 boxMin[3] = {0.0f, 0.0f, 0.0f}, boxMax[3] = {0.0f, 0.0f, 0.0f};
    for (i32 i = 0; i < count; ++i)
        for (i32 a = 0; a < 3; ++a) {
            if (i == 0 || items[i].min[a] < boxMin[a]) boxMin[a] = items[i].min[a];
            if (i == 0 || items[i].max[a] > boxMax[a]) boxMax[a] = items[i].max[a];
        }
    for (i32 a = 0; a < 3; ++a) {
        // The scale is half of a 1/16383 step, the most that rounding can move a split of the root
        // cell. The padding needs the finished union, hence the second pass, and building again
        // from the same array widens the boxes again.
        const f32 pad = (boxMax[a] - boxMin[a]) * KDTREE_PAD_SCALE;
        for (i32 i = 0; i < count; ++i) {
            items[i].min[a] -= pad;
            items[i].max[a] += pad;
        }
    }

    Builder b;
    b.params = params;
    BuildNode root;
    root.items = static_cast<KdTreeItem**>(b.temp(static_cast<u32>(count) * sizeof(KdTreeItem*)));
    for (i32 i = 0; i < count; ++i) root.items[i] = &items[i];
    root.count = count;
    root.axis = 0;
    root.fraction = 0.0f;
    std::memcpy(root.cellMin, boxMin, sizeof boxMin);
    std::memcpy(root.cellMax, boxMax, sizeof boxMax);
    b.split(&root, 0);

    // Starts at 1 because word 0 is the shared empty leaf.
    u32 leafWords = 1;
    if (!leafSpace(&root, &leafWords)) {
        logPrintf("kdtree: %d items give leaf lists beyond the 14-bit offsets, tree not built\n",
                  count);
        b.freeAll();
        return 0;
    }
    u16* nodes = static_cast<u16*>(alloc((2u << b.depth) * sizeof(u16)));
    u16* leafData = static_cast<u16*>(alloc(leafWords * sizeof(u16)));
    if (!nodes || !leafData) {
        logPrintf("kdtree: no memory for the tree\n");
        b.freeAll();
        return 0;
    }
    // Heap slots below a leaf are never reached, since a walk ends at the leaf; they are just
    // zeroed.
    std::memset(nodes, 0, (2u << b.depth) * sizeof(u16));
    leafData[0] = 0;
    u32 offset = 1;
    writeNode(&root, 1, nodes, leafData, &offset);
    // The tree is filled in only after everything has succeeded, so each earlier return leaves it
    // empty.
    tree->nodes = nodes;
    tree->leafData = leafData;
    std::memcpy(tree->boxMin, boxMin, sizeof boxMin);
    std::memcpy(tree->boxMax, boxMax, sizeof boxMax);
    b.freeAll();
    return 1;
}

// outItems is written only when the point lies in the tree's box; a leaf without items still sets
// it and returns 0. The ids belong to the leaf's cell, so the caller must test the items
// themselves.
i32 kdtreeFindLeaf(const KdTree* tree, const Vector3* point, const u16** outItems) {
    if (!tree->nodes) return 0;
    const Vector3 mn = {tree->boxMin[0], tree->boxMin[1], tree->boxMin[2]};
    const Vector3 mx = {tree->boxMax[0], tree->boxMax[1], tree->boxMax[2]};
    if (!geomPointInAabb(point, &mn, &mx)) return 0;
    f32 cellMin[3], cellMax[3];
    std::memcpy(cellMin, tree->boxMin, sizeof cellMin);
    std::memcpy(cellMax, tree->boxMax, sizeof cellMax);
    const f32* p = &point->x;
    u32 i = 1;
    for (;;) {
        const u16 node = tree->nodes[i];
        const i32 a = node >> 14;
        if (a == 3) break;
        const f32 split = splitAt(node, cellMin, cellMax, a);
        if (split <= p[a]) {
            cellMin[a] = split;
            i = 2 * i + 1;
        } else {
            cellMax[a] = split;
            i = 2 * i;
        }
    }
    const u16* leaf = tree->leafData + (tree->nodes[i] & KDTREE_FIELD_MASK);
    *outItems = leaf + 1;
    return leaf[0];
}

// The return value is 1 if the callback stopped the walk, otherwise the result from the last leaf
// visited, or 0 if the walk never started.
i32 kdtreeQueryBox(const KdTree* tree, const Vector3* queryMin, const Vector3* queryMax,
                   KdTreeBoxFn callback, void* arg) {
    if (!tree->nodes) return 0;
    const Vector3 mn = {tree->boxMin[0], tree->boxMin[1], tree->boxMin[2]};
    const Vector3 mx = {tree->boxMax[0], tree->boxMax[1], tree->boxMax[2]};
    if (!geomAabbOverlap(queryMin, queryMax, &mn, &mx)) return 0;
    f32 cellMin[3], cellMax[3];
    std::memcpy(cellMin, tree->boxMin, sizeof cellMin);
    std::memcpy(cellMax, tree->boxMax, sizeof cellMax);
    const BoxWalk walk = {tree, queryMin, queryMax, callback, arg};
    return walk.visit(1, cellMin, cellMax);
}
