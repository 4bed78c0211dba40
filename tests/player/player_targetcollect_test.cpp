// The target scan's collect phase knows an object it listed already, met again in a later
// visible room's list, from a mark of the handle it listed: over crates standing in one room,
// in two or in every room, freed and their records taken again, hidden and refused, the marks
// list what the walk over the candidates lists.
#include "player_fixture.h"

#include "player/playeraim.h"

#include <random>
#include <set>
#include <vector>

namespace {

PropRecord* placeCrate(i32 i) {
    constexpr i32 CRATE = 12;
    const f32 pos[3] = {1.0f + 0.9f * static_cast<f32>(i % 10), 0.0f, 3.0f + 0.6f * static_cast<f32>(i / 10)};
    return propCreate(CRATE, pos, nullptr, 0, 0);
}

std::vector<u32> collected(bool walks) {
    playerTargetCollectWalksForTests(walks);
    playerTargetReset();
    playerTargetScan();
    std::vector<u32> handles(PLAYER_TARGET_CANDIDATES);
    handles.resize(static_cast<size_t>(playerTargetCandidates(handles.data(), PLAYER_TARGET_CANDIDATES)));
    playerTargetCollectWalksForTests(false);
    return handles;
}

TEST_F(PlayerSample, TheCollectKnowsTheObjectsItListedAsTheWalkOverTheCandidatesDoes) {
    startOnePlayer();
    runFrames(3);
    c_->weapon = 5;
    standAt(r_, {5.0f, 0.0f, 0.8f});
    std::vector<PropRecord*> crates;
    for (i32 i = 0; i < 60; ++i)
        if (PropRecord* c = placeCrate(i)) crates.push_back(c);
    ASSERT_GT(crates.size(), 40u);
    runFrames(2);
    currentPlayer = r_;
    currentCamera = playerGetView(r_);
    std::mt19937 random(74);
    i32 scans = 0, withRepeats = 0, full = 0;
    for (i32 k = 0; k < 200; ++k) {
        for (i32 j = 0; j < 6; ++j) {
            const size_t at = random() % crates.size();
            PropRecord* c = crates[at];
            switch (random() % 6) {
            case 0:  // in every room's list
                c->room = PROP_ROOM_ALL;
                break;
            case 1:  // in two rooms' lists
                c->room = c->rooms[0] = 1;
                c->rooms[1] = 2 + static_cast<i32>(random() % 2);
                c->roomCount = 2;
                break;
            case 2:  // freed; its record soon taken by a new crate with a new handle
                propFree(c);
                if (PropRecord* n = placeCrate(static_cast<i32>(random() % 60))) crates[at] = n;
                break;
            case 3: c->flags ^= PROP_FLAG_VISIBLE; break;
            case 4: c->flags ^= 0x20000000u; break;  // refused with a gun
            default: c->room = c->rooms[0] = 1, c->roomCount = 1; break;
            }
        }
        propRebuildRoomLists();
        const std::vector<u32> walked = collected(true), marked = collected(false);
        ASSERT_EQ(marked, walked) << "scan " << k;
        std::set<u32> once(walked.begin(), walked.end());
        ASSERT_EQ(once.size(), walked.size()) << "each object listed once";
        i32 listings = 0;
        for (i32 room = 0; room < CAM_ROOM_SLOTS; ++room) {
            if (!currentCamera->roomVisible[room]) continue;
            i32 n = 0;
            PropRecord* const* list = propCollisionList(room, &n);
            for (i32 i = 0; list && i < n; ++i) listings += once.count(list[i]->handle) ? 1 : 0;
        }
        withRepeats += listings > static_cast<i32>(walked.size());
        full += walked.size() == static_cast<size_t>(PLAYER_TARGET_CANDIDATES);
        ++scans;
    }
    EXPECT_EQ(scans, 200);
    EXPECT_GT(withRepeats, 100) << "scans whose listed objects stood in more than one visible list";
    EXPECT_GT(full, 0) << "scans cut at 50";
    for (PropRecord* c : crates)
        if (c->handle && !(c->flags & PROP_FLAG_FREE)) propFree(c);
    propRebuildRoomLists();
    playerTargetReset();
}

}  // namespace
