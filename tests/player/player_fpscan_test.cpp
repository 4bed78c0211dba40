// The first-person scan's collecting step, eight objects at a time against four at a time, over
// many views of a field of crates on the sample level.
#include "player_fixture.h"

#include "player/playeraim.h"

#include <cstring>
#include <map>
#include <random>

namespace {

struct Collected {
    std::vector<u32> handles;
    std::vector<f32> distSq;
    std::vector<Vector3> points;
    bool operator==(const Collected& o) const {
        return handles == o.handles && distSq.size() == o.distSq.size() &&
               std::memcmp(distSq.data(), o.distSq.data(), distSq.size() * sizeof(f32)) == 0 &&
               std::memcmp(points.data(), o.points.data(), points.size() * sizeof(Vector3)) == 0;
    }
};

// Crate i of a field of 300 in the first room, 18 a row.
PropRecord* placeCrate(i32 i) {
    constexpr i32 CRATE = 12;
    const f32 pos[3] = {1.0f + 0.45f * static_cast<f32>(i % 18), 0.0f, 3.0f + 0.3f * static_cast<f32>(i / 18)};
    return propCreate(CRATE, pos, nullptr, 0, 0);
}

std::vector<PropRecord*> crateField() {
    std::vector<PropRecord*> crates;
    for (i32 i = 0; i < 300; ++i)
        if (PropRecord* c = placeCrate(i)) crates.push_back(c);
    return crates;
}

// A point function answering s_point.
Vector3 s_point;
i32 pointAt(PropRecord*, i32, i32, f32* out) {
    out[0] = s_point.x, out[1] = s_point.y, out[2] = s_point.z;
    return -1;
}

Collected collect(i32 width, f32 offsetX, f32 offsetY) {
    playerFirstPersonScanWidthForTests(width);
    playerTargetReset();
    PropRecord* found = nullptr;
    playerFirstPersonTargetScan(offsetX, offsetY, &found);
    Collected c;
    c.handles.resize(PLAYER_FP_TARGETS);
    c.distSq.resize(PLAYER_FP_TARGETS);
    c.points.resize(PLAYER_FP_TARGETS);
    const i32 n = playerFirstPersonScanEntries(c.handles.data(), c.distSq.data(), c.points.data(), PLAYER_FP_TARGETS);
    c.handles.resize(static_cast<size_t>(n));
    c.distSq.resize(static_cast<size_t>(n));
    c.points.resize(static_cast<size_t>(n));
    return c;
}

// The armed player turned to random headings in a room with 300 crates; for each view random
// crosshair offsets (the reference anywhere on the screen and off it), crates unseen, hidden,
// freed from view or given a point function, and lists cut short at 70: both widths collect the
// same entries in the same order, to the bit.
TEST_F(PlayerSample, TheFirstPersonScanCollectsTheSameEntriesEightOrFourAtATime) {
    if (!__builtin_cpu_supports("avx2")) GTEST_SKIP() << "no AVX2: the scan takes four objects at a time only";
    startOnePlayer();
    runFrames(3);
    c_->weapon = 5;  // the pistol
    standAt(r_, {5.0f, 0.0f, 0.8f});
    std::vector<PropRecord*> crates = crateField();
    ASSERT_GT(crates.size(), 100u);
    std::mt19937 random(74);
    auto fraction = [&] { return std::uniform_real_distribution<f32>(0.0f, 1.0f)(random); };
    i32 views = 0, full = 0, none = 0, named = 0;
    for (f32 heading : {0.0f, 12.0f, -20.0f, 35.0f, -60.0f, 90.0f, 180.0f, 250.0f}) {
        p_->yaw = p_->yaw2 = r_->facing = r_->turnAngle = heading;
        runFrames(2);
        currentPlayer = r_;
        currentCamera = playerGetView(r_);
        for (i32 k = 0; k < 40; ++k) {
            // A few crates changed for this view; the rest as the frames left them.
            std::vector<std::pair<PropRecord*, std::array<u32, 3>>> changed;
            for (i32 j = 0; j < 12; ++j) {
                PropRecord* c = crates[random() % crates.size()];
                changed.push_back({c, {c->flags, c->viewMask, c->prevViewMask}});
                switch (random() % 4) {
                case 0: c->flags &= ~PROP_FLAG_VISIBLE; break;
                case 1: c->viewMask = c->prevViewMask = 0; break;
                case 2: c->flags |= 0x20000000u; break;  // refused with a gun
                default:
                    propSetPointFn(c, pointAt);
                    ++named;
                    break;
                }
            }
            const PropRecord* near = crates[random() % crates.size()];
            s_point = {near->position[0], near->position[1] + 0.5f, near->position[2]};
            const f32 x = fraction() * 2.4f - 1.2f, y = fraction() * 2.4f - 1.2f;
            const Collected wide = collect(8, x, y), quads = collect(4, x, y);
            ASSERT_TRUE(wide == quads) << "heading " << heading << " offset " << x << ", " << y << ": " << wide.handles.size()
                                       << " entries against " << quads.handles.size();
            ++views;
            full += quads.handles.size() == static_cast<size_t>(PLAYER_FP_TARGETS);
            none += quads.handles.empty();
            for (auto& [c, words] : changed) {
                c->flags = words[0], c->viewMask = words[1], c->prevViewMask = words[2];
                propSetPointFn(c, nullptr);
            }
        }
    }
    playerFirstPersonScanWidthForTests(0);
    EXPECT_EQ(views, 320);
    EXPECT_GT(full, 0) << "views whose list was cut at 70";
    EXPECT_GT(none, 0) << "views with nothing near the crosshair";
    EXPECT_LT(none + full, views);
    EXPECT_GT(named, 0);
    for (PropRecord* c : crates) propFree(c);
    playerTargetReset();
}

// The same crate field, this time changed between scans the way a level changes it: crates
// pushed about (some out of range), moved into another room or all rooms without being listed
// again, freed (and their records taken again by new crates), hidden and shown, unseen,
// refused, given and losing a point function or a default point after they were listed, turned
// into another kind (one the armed rules take outright, one they ask further, or a body), the lists
// sometimes laid out afresh, the player now and then unarmed. After every change the eight- and
// four-wide passes collect what the plain walk, reading every rule from the records, collects.
TEST_F(PlayerSample, TheFirstPersonScanKeepsThePlainWalksEntriesAsTheCratesChange) {
    startOnePlayer();
    runFrames(3);
    c_->weapon = 5;
    standAt(r_, {5.0f, 0.0f, 0.8f});
    std::vector<PropRecord*> crates = crateField();
    ASSERT_GT(crates.size(), 100u);
    std::mt19937 random(56);
    auto fraction = [&] { return std::uniform_real_distribution<f32>(0.0f, 1.0f)(random); };
    const bool wide = __builtin_cpu_supports("avx2");
    i32 scans = 0, listed = 0, freed = 0, renamed = 0, rebuilt = 0, unarmed = 0, rekinded = 0, bodies = 0;
    std::map<PropRecord*, u32> kinds;  // the crates' own kinds, put back before they are freed
    auto ownKind = [&](PropRecord* c) {
        if (auto it = kinds.find(c); it != kinds.end()) {
            c->type = it->second;
            propNotePoints(c);
            kinds.erase(it);
        }
    };
    for (f32 heading : {0.0f, 25.0f, -40.0f, 70.0f}) {
        p_->yaw = p_->yaw2 = r_->facing = r_->turnAngle = heading;
        runFrames(2);
        currentPlayer = r_;
        currentCamera = playerGetView(r_);
        for (i32 k = 0; k < 60; ++k) {
            c_->weapon = random() % 4 == 0 ? 0 : 5;
            unarmed += c_->weapon == 0;
            for (i32 j = 0; j < 10; ++j) {
                const size_t at = random() % crates.size();
                PropRecord* c = crates[at];
                switch (random() % 10) {
                case 0:  // pushed, now and then out of range
                    for (i32 a = 0; a < 3; a += 2) c->position[a] += (fraction() - 0.5f) * (random() % 4 == 0 ? 80.0f : 2.0f);
                    break;
                case 1:  // into another room, or every room, without being listed again
                    c->room = random() % 3 == 0 ? PROP_ROOM_ALL : 1 + static_cast<i32>(random() % 3);
                    c->rooms[0] = c->room == PROP_ROOM_ALL ? 1 : c->room;
                    c->roomCount = 1;
                    break;
                case 2:  // freed; its record soon taken by a new crate
                    ownKind(c);
                    propFree(c);
                    ++freed;
                    if (PropRecord* n = placeCrate(static_cast<i32>(random() % 300))) crates[at] = n;
                    break;
                case 3: c->flags ^= PROP_FLAG_VISIBLE; break;
                case 4: c->viewMask = random() % 2 ? 0 : 1, c->prevViewMask = random() % 2 ? 0 : 1; break;
                case 5: c->flags ^= 0x20000000u; break;
                case 6:
                    propSetPointFn(c, c->pointFn ? nullptr : pointAt);
                    ++renamed;
                    break;
                case 7:
                    propSetDefaultPoint(c, c->defaultPoint > 0 ? -1 : 1 + static_cast<i32>(random() % 3));
                    ++renamed;
                    break;
                case 8: {  // kind 1 or 128, taken outright with a gun, 64, asked further, or a body,
                           // tried at its focus too (typed as the game types its records)
                    static constexpr u32 OTHER[4] = {1, 128, 64, 0x1000};
                    kinds.emplace(c, c->type);
                    c->type = OTHER[random() % 4];
                    propNotePoints(c);
                    ++rekinded;
                    bodies += c->type == 0x1000;
                    break;
                }
                default:
                    if (random() % 3 == 0) {
                        propRebuildRoomLists();
                        ++rebuilt;
                    }
                    break;
                }
            }
            const PropRecord* near = crates[random() % crates.size()];
            s_point = {near->position[0], near->position[1] + 0.5f, near->position[2]};
            const f32 x = fraction() * 2.0f - 1.0f, y = fraction() * 2.0f - 1.0f;
            const Collected plain = collect(1, x, y);
            if (wide) {
                ASSERT_TRUE(collect(8, x, y) == plain) << "eight at a time, heading " << heading << " scan " << k;
            }
            ASSERT_TRUE(collect(4, x, y) == plain) << "four at a time, heading " << heading << " scan " << k;
            ++scans;
            listed += plain.handles.empty() ? 0 : 1;
        }
    }
    playerFirstPersonScanWidthForTests(0);
    EXPECT_EQ(scans, 240);
    EXPECT_GT(listed, 60) << "scans that found something near the crosshair";
    EXPECT_GT(freed, 0);
    EXPECT_GT(renamed, 0);
    EXPECT_GT(rebuilt, 0);
    EXPECT_GT(unarmed, 0);
    EXPECT_GT(rekinded, 0);
    EXPECT_GT(bodies, 0);
    c_->weapon = 5;
    for (PropRecord* c : crates) {
        ownKind(c);
        if (c->handle && !(c->flags & PROP_FLAG_FREE)) propFree(c);
    }
    playerTargetReset();
}

}  // namespace
