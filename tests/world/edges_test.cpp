// The level's climbing edges: the kit's file read back, linked at shared corners, and a
// broken file refused whole.
#include "datakit/edges.h"
#include "world/edges.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>

namespace {

datakit::EdgeDesc edge(uint32_t flags, std::array<float, 3> a, std::array<float, 3> b) {
    datakit::EdgeDesc e;
    e.flags = flags;
    e.a = a;
    e.b = b;
    return e;
}

class Edges : public ::testing::Test {
protected:
    // The lists belong to the world code, not to the fixture, so edges left behind would still be
    // there when the next test counts them.
    void TearDown() override { edgeClear(); }
    static i32 load(const std::vector<uint8_t>& image) {
        return edgeLoadImage(image.data(), static_cast<i32>(image.size()));
    }
};

TEST_F(Edges, TheKitFileReadsBackIntoThreeListsLinkedAtSharedCorners) {
    datakit::EdgeFileDesc f;
    f.ladders = {edge(datakit::EDGE_LADDER, {7.5f, 0, 2.5f}, {7, 3, 2.5f})};
    // A bar round a corner: its second face starts where the first ends.
    f.hang = {edge(datakit::EDGE_BAR, {0, 2, 0}, {2, 2, 0}), edge(datakit::EDGE_BAR, {2, 2, 0}, {2, 2, -2})};
    f.climb = {edge(datakit::EDGE_CLIMBABLE, {1, 0, 5}, {3, 1, 5}), edge(datakit::EDGE_FENCE, {4, 0, 5}, {6, 1, 5})};
    // The return value is the number of records taken over all three lists: 1 ladder + 2 bars + 2
    // climbable faces.
    ASSERT_EQ(load(datakit::writeEdgeFile(f)), 5);
    ASSERT_EQ(edgeCount(EDGE_LIST_LADDERS), 1);
    ASSERT_EQ(edgeCount(EDGE_LIST_HANG), 2);
    ASSERT_EQ(edgeCount(EDGE_LIST_CLIMB), 2);
    const WallEdge* l = edgeAt(EDGE_LIST_LADDERS, 0);
    EXPECT_EQ(l->flags, datakit::EDGE_LADDER);
    EXPECT_FLOAT_EQ(l->a[1], 0.0f) << "the foot in word 3";
    EXPECT_FLOAT_EQ(l->b[1], 3.0f) << "the top in word 6";
    f32 w3, w6;
    // Read as raw bytes, since the place in the record matters as well as the value: byte 12 is
    // word 3 and byte 24 is word 6.
    std::memcpy(&w3, reinterpret_cast<const u8*>(l) + 12, 4);
    std::memcpy(&w6, reinterpret_cast<const u8*>(l) + 24, 4);
    EXPECT_EQ(w3, 0.0f);
    EXPECT_EQ(w6, 3.0f);
    f32 len = 0, u[2], n[2];
    // The length is measured in plan, without the rise: from x 7.5 to 7 at the same z is 0.5,
    // although the top is 3 higher. The normal is then (0 / 0.5, 0.5 / 0.5) = (0, 1).
    ASSERT_TRUE(edgeFrame(l, &len, u, n));
    EXPECT_FLOAT_EQ(len, 0.5f);
    EXPECT_FLOAT_EQ(n[0], 0.0f);
    EXPECT_FLOAT_EQ(n[1], 1.0f) << "(B.z - A.z, A.x - B.x) / L";
    const WallEdge* h0 = edgeAt(EDGE_LIST_HANG, 0);
    const WallEdge* h1 = edgeAt(EDGE_LIST_HANG, 1);
    EXPECT_EQ(h0->nextB.get(), h1);
    EXPECT_EQ(h1->nextA.get(), h0);
    EXPECT_EQ(h0->nextA.get(), nullptr);
    EXPECT_EQ(edgeAt(EDGE_LIST_CLIMB, 0)->nextB.get(), nullptr) << "lists do not link across gaps";
    const void* next = nullptr;
    // Side 1 goes on over the B corner and side 0 over the A corner. Both bars are 2 long, so the
    // length checked here doesn't tell which of them it was taken from.
    EXPECT_EQ(bgFaceNextLinkedDefault(1, h0, 1, &next, &len), 1);
    EXPECT_EQ(next, h1);
    EXPECT_FLOAT_EQ(len, 2.0f);
    // Nothing is linked at h0's A corner: the call must overwrite the face left in next by the
    // call above, and must accept a null length.
    EXPECT_EQ(bgFaceNextLinkedDefault(1, h0, 0, &next, nullptr), 0);
    EXPECT_EQ(next, nullptr);
    EXPECT_EQ(edgeListOf(h1), EDGE_LIST_HANG);
    EXPECT_EQ(edgeListOf(&len), -1);
    // The nearest within the box and the distance; a face without length is never chosen.
    const f32 p[3] = {7.25f, 0.0f, 3.0f};
    f32 sq = 0;
    EXPECT_EQ(edgeNearest(EDGE_LIST_LADDERS, p, 1.3f, 0.65f, 0.65f, 1.44f, &sq), l);
    EXPECT_NEAR(sq, 0.25f, 1e-5f);
    // Same point and box as above, so the limit alone refuses the ladder: 0.25 is over 0.2.
    EXPECT_EQ(edgeNearest(EDGE_LIST_LADDERS, p, 1.3f, 0.65f, 0.65f, 0.2f, &sq), nullptr);
    const f32 same[3] = {9, 0, 9};
    // The point asked about below is 0.1 from this face, well inside box and limit, so its missing
    // length is the one reason for not choosing it.
    edgeAdd(EDGE_LIST_LADDERS, 0, 0x20, same, same);
    const f32 q[3] = {9.0f, 0.0f, 9.1f};
    EXPECT_EQ(edgeNearest(EDGE_LIST_LADDERS, q, 1.3f, 0.65f, 0.65f, 1.44f, nullptr), nullptr);
}

TEST_F(Edges, ABrokenFileGivesNoEdges) {
    datakit::EdgeFileDesc good;
    good.ladders = {edge(0x20, {0, 0, 0}, {1, 3, 0})};
    // Leaves one edge loaded, so the first broken file must also empty the lists, not just fail to
    // add to them.
    ASSERT_EQ(load(datakit::writeEdgeFile(good)), 1);
    struct Case {
        const char* what;
        int64_t counts[3];
        size_t cut;
    };
    const Case cases[] = {
        {"a count past the image", {1, 5, 0}, 0},
        {"a count above the list", {1, 0, 100000}, 0},
        {"the last record cut short", {-1, -1, -1}, 4},
    };
    for (const Case& c : cases) {
        datakit::EdgeFileDesc f = good;
        for (int k = 0; k < 3; ++k) f.counts[k] = c.counts[k];
        std::vector<uint8_t> image = datakit::writeEdgeFile(f);
        // Cut after writing, so the header is still that of the whole file while the last record
        // lacks 4 bytes.
        image.resize(image.size() - c.cut);
        EXPECT_EQ(load(image), -1) << c.what;
        EXPECT_EQ(edgeCount(EDGE_LIST_LADDERS), 0) << c.what;
    }
    const uint8_t tiny[4] = {};
    EXPECT_EQ(edgeLoadImage(tiny, 4), -1) << "no header";
    EXPECT_EQ(edgeLoadImage(nullptr, 0), -1);
    // A corner that is not a number drops that record only.
    datakit::EdgeFileDesc nan = good;
    nan.ladders.push_back(edge(0x20, {std::numeric_limits<float>::quiet_NaN(), 0, 0}, {1, 3, 0}));
    // The good ladder before it is kept, and the result counts the records kept, not those in the
    // file.
    EXPECT_EQ(load(datakit::writeEdgeFile(nan)), 1);
    EXPECT_EQ(edgeCount(EDGE_LIST_LADDERS), 1);
}

}  // namespace
