// The squad records: creation on the two sides, handles and their look-up, and the busy test in
// its order.
#include "enemy/squad.h"

#include <gtest/gtest.h>

namespace {

// Squad records outlive a test, so each one starts from a reset. The first test ends with every
// record in use, and without the reset the next squadCreateOnSide would return null.
class Squads : public testing::Test {
protected:
    void SetUp() override { squadReset(); }
};

TEST_F(Squads, HandlesNameLiveSquadsOnly) {
    SquadRecord* a = squadCreateOnSide(SQUAD_SIDE_ENEMY, 0x53515F31);
    SquadRecord* b = squadCreateOnSide(SQUAD_SIDE_FRIEND, 0x53515F32);
    ASSERT_NE(a, nullptr);
    ASSERT_NE(b, nullptr);
    EXPECT_EQ(squadCreateOnSide(0x41424344, 1), nullptr) << "an unknown side";
    EXPECT_EQ(a->flags, 1u);
    EXPECT_EQ(b->flags, 0x141u);
    // A handle carries the record's index from bit 25 up and a serial in the low 25 bits, so the
    // first two squads give 0 and 1 here.
    EXPECT_EQ(a->handle >> 25, 0u);
    EXPECT_EQ(b->handle >> 25, 1u);
    EXPECT_EQ(squadFind(a->handle), a);
    EXPECT_EQ(squadFindById(0x53515F32), b);
    EXPECT_EQ(squadFind(0), nullptr);
    EXPECT_EQ(squadFind(a->handle + 1), nullptr) << "another serial";
    // The serial stays right and only the index is wrong, since 127 is the most that seven bits
    // hold.
    EXPECT_EQ(squadFind(127u << 25 | (a->handle & 0x1FFFFFF)), nullptr) << "an index past the records";
    const u32 old = a->handle;
    squadReset();
    EXPECT_EQ(squadFind(old), nullptr) << "gone with the reset";
    for (int i = 0; i < SQUAD_RECORDS; ++i) EXPECT_NE(squadCreateOnSide(SQUAD_SIDE_ENEMY, i), nullptr);
    EXPECT_EQ(squadCreateOnSide(SQUAD_SIDE_ENEMY, 99), nullptr) << "all twenty in use";
}

TEST_F(Squads, TheBusyTestInItsOrder) {
    EXPECT_EQ(squadIsBusy(nullptr), 0);
    SquadRecord* s = squadCreateOnSide(SQUAD_SIDE_ENEMY, 1);
    EXPECT_EQ(squadIsBusy(s), 0) << "idle";
    s->state = SQUAD_ENGAGING;
    EXPECT_EQ(squadIsBusy(s), 1);
    s->state = SQUAD_ORDER;
    EXPECT_EQ(squadIsBusy(s), 0) << "an order state without an order block";
    squadIssueOrder(s, 3);
    EXPECT_EQ(s->state, SQUAD_ORDER);
    EXPECT_EQ(squadIsBusy(s), 1);
    const u32 first = s->order.id;
    // Only the order's status changes; the state is still SQUAD_ORDER, so a finished order is
    // enough to make the squad idle.
    s->order.status = SQUAD_ORDER_DONE;
    EXPECT_EQ(squadIsBusy(s), 0);
    squadIssueOrder(s, 3);
    EXPECT_EQ(s->order.id, first + 1) << "ids from the shared counter";
    squadGoToPad(s, -1, 0);
    EXPECT_EQ(s->order.kind, SQUAD_ORDER_ENGAGE) << "no pad: the order stays";
}

TEST_F(Squads, TargetListsKeepEachHandleOnceAndStopWhenFull) {
    SquadRecord* s = squadCreateOnSide(SQUAD_SIDE_ENEMY, 1);
    // Eight distinct handles have to fill the list, so a SQUAD_MAX_TARGET_SQUADS above 8 would
    // need a longer loop.
    for (u32 h = 1; h <= 8; ++h) {
        squadTargetListAddSquad(&s->targets, h);
        squadTargetListAddSquad(&s->targets, h);
    }
    EXPECT_EQ(s->targets.squadCount, SQUAD_MAX_TARGET_SQUADS);
    squadTargetListClear(&s->targets);
    EXPECT_EQ(s->targets.squadCount, 0);
    EXPECT_EQ(s->targets.targetCount, 0);
}

}  // namespace
