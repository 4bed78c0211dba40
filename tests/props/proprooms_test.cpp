// The collision room lists over a kit-made level of four rooms: every-room props, the types
// and definitions left out, and the fixed pool's limit.
#include "bg/bgtest.h"

#include "bg/bg.h"
#include "props/prop.h"

#include <algorithm>
#include <vector>

namespace {

constexpr i32 DEF_SOLID = 20;   // definition flag bit 0: takes part
constexpr i32 DEF_PLAIN = 21;   // no collision bits, no motion: left out

class PropRooms : public BgFixture {
protected:
    void SetUp() override {
        BgFixture::SetUp();
        load(bgTestRowLevel());
        propGetDef(DEF_SOLID)->defFlags = 1;
    }
    static PropRecord* make(i32 def, std::vector<i32> rooms, u32 type = 1) {
        PropRecord* p = propCreate(def, nullptr, nullptr, 0, 0);
        if (!p) return nullptr;
        p->type = type;
        p->roomCount = static_cast<i8>(rooms.size());
        for (size_t k = 0; k < rooms.size(); ++k) p->rooms[k] = rooms[k];
        p->room = rooms.empty() ? 0 : rooms[0];
        return p;
    }
    static std::vector<PropRecord*> list(i32 room) {
        i32 n = 0;
        PropRecord* const* l = propCollisionList(room, &n);
        return std::vector<PropRecord*>(l, l + n);
    }
};

TEST_F(PropRooms, EveryRoomPropsAndSkippedKinds) {
    ASSERT_EQ(bgRoomCount(), 4);
    PropRecord* everywhere = make(DEF_SOLID, {});
    everywhere->room = PROP_ROOM_ALL;
    PropRecord* two = make(DEF_SOLID, {2, 3});
    PropRecord* plain = make(DEF_PLAIN, {2});
    PropRecord* moving = make(DEF_PLAIN, {2});
    moving->motion = 1;
    make(DEF_SOLID, {2}, 16);        // first-person weapon models
    make(DEF_SOLID, {2}, 0x100000);  // pose doubles
    PropRecord* freed = make(DEF_SOLID, {2});
    freed->flags |= PROP_FLAG_FREE;
    propRebuildRoomLists();
    for (i32 r = 1; r <= 4; ++r) {
        const auto l = list(r);
        EXPECT_NE(std::find(l.begin(), l.end(), everywhere), l.end()) << r;
    }
    EXPECT_EQ(list(2), (std::vector<PropRecord*>{everywhere, two, moving}));
    EXPECT_EQ(list(3), (std::vector<PropRecord*>{everywhere, two}));
    EXPECT_EQ(list(PROP_ROOM_ALL).size(), 0u);
    (void)plain;
    // The room objects (records below the room count) are never listed.
    for (i32 r = 1; r <= 4; ++r) EXPECT_EQ(list(r)[0], everywhere);
}

// The first rebuild grows one list 8 at a time, abandoning each old area, until the pool
// refuses: those props are left out. The next rebuild lays the remembered capacity out at
// once and lists them all inside the pool.
TEST_F(PropRooms, PoolLimitLeavesPropsOutUntilTheNextRebuild) {
    std::vector<PropRecord*> props;
    while (PropRecord* p = make(DEF_SOLID, {1})) props.push_back(p);
    ASSERT_GT(props.size(), 500u);
    propRebuildRoomLists();
    const size_t first = list(1).size();
    EXPECT_LT(first, props.size());
    EXPECT_LT(propRoomPoolUsed(), PROP_ROOM_POOL_WORDS);
    propRebuildRoomLists();
    EXPECT_EQ(list(1), props);
    EXPECT_LE(propRoomPoolUsed(), PROP_ROOM_POOL_WORDS);
    // Settled: a third rebuild needs no more room.
    const i32 used = propRoomPoolUsed();
    propRebuildRoomLists();
    EXPECT_EQ(propRoomPoolUsed(), used);
}

// Remembered capacities that together pass the pool are laid out only while they fit.
TEST_F(PropRooms, OversizedCapacitiesNeverRunPastThePool) {
    std::vector<PropRecord*> props;
    while (PropRecord* p = make(DEF_SOLID, {1, 2, 3, 4, 5, 6, 7, 8, 9, 10})) props.push_back(p);
    for (i32 round = 0; round < 4; ++round) {
        propRebuildRoomLists();
        EXPECT_LE(propRoomPoolUsed(), PROP_ROOM_POOL_WORDS) << round;
        for (i32 r = 1; r <= 10; ++r) {
            i32 n = 0;
            PropRecord* const* l = propCollisionList(r, &n);
            for (i32 k = 0; k < n; ++k) EXPECT_EQ(l[k]->type, 1u);
        }
    }
}

// Room objects collide (0x40, the bit the character push-out counts) and take rays, without
// the frozen pose of other props; each keeps its own room.
TEST_F(PropRooms, RoomObjectsCarryTheirCollisionFlags) {
    for (i32 r = 1; r <= bgRoomCount(); ++r) {
        const PropRecord* p = bgRoomGetProp(r);
        ASSERT_NE(p, nullptr) << r;
        EXPECT_EQ(p->flags & 0x1161u, 0x1061u) << r;
        EXPECT_EQ(p->room, r);
        EXPECT_EQ(p->type, PROP_TYPE_ROOM);
    }
}

}  // namespace
