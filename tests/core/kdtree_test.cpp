// Spatial k-d trees over item boxes: build, leaf lookup and box query.
#include <algorithm>
#include <cmath>
#include <set>
#include <vector>

#include "core/kdtree.h"
#include "core/memtest.h"

namespace {

void* kdLevelAlloc(u32 bytes) { return memAlloc(bytes, MEM_LEVEL); }

KdTreeItem kdItem(u32 id, f32 x0, f32 y0, f32 z0, f32 x1, f32 y1, f32 z1) {
    return KdTreeItem{id, {x0, y0, z0}, {x1, y1, z1}};
}

std::vector<u16> kdLeaf(const KdTree& t, f32 x, f32 y, f32 z) {
    const Vector3 p = {x, y, z};
    const u16* ids = nullptr;
    const i32 n = kdtreeFindLeaf(&t, &p, &ids);
    std::vector<u16> out(ids, ids + n);
    std::sort(out.begin(), out.end());
    return out;
}

struct Visits {
    std::vector<u16> ids;
    i32 leaves = 0;
    i32 stopAfter = -1;
};

i32 kdCollect(const Vector3*, const Vector3*, void* arg, i32 count, const u16* ids) {
    Visits* v = static_cast<Visits*>(arg);
    ++v->leaves;
    v->ids.insert(v->ids.end(), ids, ids + count);
    return v->leaves == v->stopAfter ? 1 : 0;
}

class KdTreeTest : public MemFixture {};

TEST_F(KdTreeTest, OneItemIsOneLeaf) {
    KdTreeItem items[1] = {kdItem(0x12345, 0, 0, 0, 1, 1, 1)};
    const KdTreeParams params = {6, 6};
    KdTree t;
    ASSERT_EQ(kdtreeBuild(&t, &params, items, 1, kdLevelAlloc), 1);
    EXPECT_EQ(t.nodes[1], KDTREE_LEAF | 1);
    EXPECT_EQ(t.leafData[0], 0);
    EXPECT_EQ(t.leafData[1], 1);
    EXPECT_EQ(t.leafData[2], 0x2345);   // the low 16 bits
    EXPECT_EQ(t.boxMax[0], 1.0f);       // the box before widening
    EXPECT_LT(items[0].min[0], 0.0f);   // the item widened in place
    EXPECT_EQ(kdLeaf(t, 0.5f, 0.5f, 0.5f), std::vector<u16>{0x2345});
    EXPECT_EQ(kdLeaf(t, 1.0f, 1.0f, 1.0f), std::vector<u16>{0x2345});   // bounds included
    EXPECT_TRUE(kdLeaf(t, 1.01f, 0.5f, 0.5f).empty());
}

TEST_F(KdTreeTest, ItemsSharingAPointStayOneLeaf) {
    std::vector<KdTreeItem> items;
    for (u32 i = 0; i < 7; ++i) items.push_back(kdItem(i, -1.0f - i, -1, -1, 1.0f + i, 1, 1));
    const KdTreeParams params = {6, 6};
    KdTree t;
    ASSERT_EQ(kdtreeBuild(&t, &params, items.data(), 7, kdLevelAlloc), 1);
    EXPECT_EQ(t.nodes[1] >> 14, 3);
    EXPECT_EQ(kdLeaf(t, 0, 0, 0).size(), 7u);
}

TEST_F(KdTreeTest, SplitsOnTheCheapestCandidate) {
    // Two rows of boxes along x: the split separates them.
    KdTreeItem items[4] = {kdItem(1, 0, 0, 0, 1, 1, 1), kdItem(2, 2, 0, 0, 3, 1, 1),
                           kdItem(3, 0, 0, 4, 1, 1, 5), kdItem(4, 2, 0, 4, 3, 1, 5)};
    const KdTreeParams params = {1, 6};
    KdTree t;
    ASSERT_EQ(kdtreeBuild(&t, &params, items, 4, kdLevelAlloc), 1);
    // Candidates on x and z cost the same (two a side): the later axis, z, wins.
    EXPECT_EQ(t.nodes[1] >> 14, 2);
    EXPECT_EQ(kdLeaf(t, 0.5f, 0.5f, 0.5f), std::vector<u16>{1});
    EXPECT_EQ(kdLeaf(t, 2.5f, 0.5f, 4.5f), std::vector<u16>{4});
    // A point exactly on a split plane goes above it.
    const f32 cellMin = t.boxMin[2], cellMax = t.boxMax[2];
    const f32 split = cellMin + (t.nodes[1] & KDTREE_FIELD_MASK) * KDTREE_SPLIT_SCALE * (cellMax - cellMin);
    EXPECT_EQ(kdLeaf(t, 0.5f, 0.5f, split), std::vector<u16>{3});
    EXPECT_EQ(kdLeaf(t, 0.5f, 0.5f, std::nextafter(split, -1.0f)), std::vector<u16>{1});
}

TEST_F(KdTreeTest, BoxQueryVisitsEveryOverlappingLeaf) {
    std::vector<KdTreeItem> items;
    for (u32 i = 0; i < 64; ++i) {
        const f32 x = static_cast<f32>(i % 8) * 2, z = static_cast<f32>(i / 8) * 2;
        items.push_back(kdItem(i, x, 0, z, x + 1.5f, 1, z + 1.5f));
    }
    std::vector<KdTreeItem> original = items;
    const KdTreeParams params = {4, 6};
    KdTree t;
    ASSERT_EQ(kdtreeBuild(&t, &params, items.data(), 64, kdLevelAlloc), 1);
    struct Q { Vector3 mn, mx; };
    const Q queries[] = {{{3, 0, 3}, {7, 1, 5}}, {{-1, -1, -1}, {0.1f, 0.1f, 0.1f}}, {{0, 0, 0}, {16, 1, 16}}};
    for (const Q& q : queries) {
        Visits v;
        kdtreeQueryBox(&t, &q.mn, &q.mx, kdCollect, &v);
        const std::set<u16> got(v.ids.begin(), v.ids.end());
        for (const KdTreeItem& it : original) {
            const bool overlaps = it.min[0] <= q.mx.x && q.mn.x <= it.max[0] && it.min[1] <= q.mx.y &&
                                  q.mn.y <= it.max[1] && it.min[2] <= q.mx.z && q.mn.z <= it.max[2];
            if (overlaps) {
                EXPECT_TRUE(got.count(static_cast<u16>(it.id))) << it.id;
            }
        }
    }
    // Outside the tree's box: nothing, and the callback is not called.
    const Vector3 mn = {100, 0, 0}, mx = {101, 1, 1};
    Visits v;
    EXPECT_EQ(kdtreeQueryBox(&t, &mn, &mx, kdCollect, &v), 0);
    EXPECT_EQ(v.leaves, 0);
    // A callback returning 1 stops the walk.
    const Vector3 amn = {0, 0, 0}, amx = {16, 1, 16};
    Visits stop;
    stop.stopAfter = 2;
    EXPECT_EQ(kdtreeQueryBox(&t, &amn, &amx, kdCollect, &stop), 1);
    EXPECT_EQ(stop.leaves, 2);
}

TEST_F(KdTreeTest, LeafListsBeyondFourteenBitOffsetsAreRefused) {
    // A row of 100 small boxes under 300 boxes that cover them all: every one of the 64
    // leaves lists the 300, more than 16,383 words of leaf lists.
    std::vector<KdTreeItem> items;
    for (u32 i = 0; i < 100; ++i) {
        const f32 x = static_cast<f32>(i) * 2;
        items.push_back(kdItem(i, x, 0, 0, x + 1, 1, 1));
    }
    for (u32 i = 0; i < 300; ++i) items.push_back(kdItem(100 + i, -1, -1, -1, 201, 2, 2));
    const KdTreeParams params = {1, 6};
    KdTree t;
    EXPECT_EQ(kdtreeBuild(&t, &params, items.data(), 400, kdLevelAlloc), 0);
    EXPECT_EQ(t.nodes.get(), nullptr);
    const Vector3 p = {1, 1, 1};
    const u16* ids = nullptr;
    EXPECT_EQ(kdtreeFindLeaf(&t, &p, &ids), 0);
    // Local memory is back where it was.
    EXPECT_EQ(static_cast<u8*>(memAlloc(0, MEM_LEVEL)) + memGetSharedFree(), top);
}

}  // namespace
