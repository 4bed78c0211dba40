// The contact pool and lists: hand-out from the top, the sorted insert and the kinds that
// the initialiser gives.
#include "props/motioncontact.h"
#include "props/prop.h"

#include <gtest/gtest.h>
#include <cstring>

namespace {

TEST(MotionContacts, PoolHandsOutFromTheTopUntilEmpty) {
    motionContactPoolClear();
    // A cleared pool reports -1, which tells it apart from a pool that was reset and then used up,
    // whose count is 0.
    EXPECT_EQ(motionContactFreeCount(), -1);
    EXPECT_EQ(motionContactAlloc(), nullptr);
    motionContactPoolReset();
    MotionContact* first = motionContactAlloc();
    MotionContact* second = motionContactAlloc();
    ASSERT_TRUE(first && second);
    // Records come out in descending address order, so the second lies directly below the first.
    EXPECT_EQ(second + 1, first);
    // Counting starts at 2 because two records are already out; the loop takes exactly the
    // remainder.
    for (i32 i = 2; i < MOTION_CONTACT_MAX; ++i) ASSERT_TRUE(motionContactAlloc());
    EXPECT_EQ(motionContactAlloc(), nullptr);
    EXPECT_EQ(motionContactFreeCount(), 0);
    motionContactPoolReset();
    EXPECT_EQ(motionContactAlloc(), first);
}

TEST(MotionContacts, SortedInsertKeepsEqualKeysInArrivalOrder) {
    motionContactPoolReset();
    MotionContactList list{};
    const f32 keys[] = {2, 1, 3, 1, 0};
    MotionContact* made[5];
    for (i32 i = 0; i < 5; ++i) {
        made[i] = motionContactAlloc();
        made[i]->normalSpeed = keys[i];
        motionContactInsertSorted(&list, made[i]);
    }
    // Keys 2, 1, 3, 1, 0 end up ascending as 0, 1, 1, 2, 3; of the two equal keys, made[1] stays
    // ahead of made[3] because it was inserted first.
    const MotionContact* want[] = {made[4], made[1], made[3], made[0], made[2]};
    const MotionContact* c = list.head;
    for (const MotionContact* w : want) {
        ASSERT_EQ(c, w);
        c = c->next;
    }
    EXPECT_EQ(c, nullptr);
    MotionContact* front = motionContactAlloc();
    // Push ignores the sort key and links at the head, so no normalSpeed is set here.
    motionContactPush(&list, front);
    EXPECT_EQ(list.head.get(), front);
    EXPECT_EQ(front->next.get(), made[4]);
}

TEST(MotionContacts, InitGivesKindsAndSides) {
    static PropRecord a, b;
    std::memset(&a, 0, sizeof a);
    std::memset(&b, 0, sizeof b);
    motionContactPoolReset();
    MotionContact* c = motionContactAlloc();
    const Vector3 p = {1, 2, 3}, n = {0, 2, 0};
    motionContactInit(c, &p, &n, 0.5f, -0.1f, 4, &a, &b, 6);
    // The second prop passed becomes the body and the first the other side; the normal keeps its
    // length of 2.
    EXPECT_EQ(c->body.get(), &b);
    EXPECT_EQ(c->other.get(), &a);
    EXPECT_EQ(c->kind, 0);
    EXPECT_EQ(c->normal.y, 2.0f);
    EXPECT_EQ(c->otherPart, 6);
    EXPECT_EQ(c->depth, -0.1f);
    motionContactInit(c, &p, &n, 0, 0, 0x800, &a, &b, -1);
    EXPECT_EQ(c->kind, 4);
    b.type = 8;  // a character pushes: the normal turns and is made unit
    motionContactInit(c, &p, &n, 0, 0, 0, &a, &b, -1);
    // With type 8 on b the two sides swap as well, and (0, 2, 0) becomes (0, -1, 0).
    EXPECT_EQ(c->kind, 3);
    EXPECT_EQ(c->body.get(), &a);
    EXPECT_EQ(c->other.get(), &b);
    EXPECT_FLOAT_EQ(c->normal.y, -1.0f);
}

}  // namespace
