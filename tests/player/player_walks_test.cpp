// The walks of the tick over the other characters on the sample level: the move input's floor
// posture, tilt and statistics, whose bodies flag is found by the statistics' walk, against the
// three steps taken one after the other.
#include "player_fixture.h"

#include "anim/anim.h"

#include <cstring>
#include <random>

namespace {

struct Taken {
    u32 flags, flags2;
    f32 pitch, roll;
    i32 rotationMode;
    std::vector<u32> flags3;
    std::vector<f32> stats;
};

// Random views of the crowd around the player: characters at and about the bodies flag's
// distance (0.6) from the player's character, lying (by the dominant track) or not, seen by a
// camera, in the player's room or neither, with and without their hit marks, on ticks of 0, 1
// and 2, with and without the record's statistics flag. Each time the one walk and the three
// steps start from the same state and leave the same flags, marks and statistics.
TEST_F(PlayerSample, ThePostureAndStatisticsWalkEndsAsTheThreeSteps) {
    startOnePlayer();
    i32 lying = -1, standing = -1;
    for (i32 id = 0; id < ANIM_FLAG_IDS && (lying < 0 || standing < 0); ++id) {
        if (!g_animData[id]) continue;
        if (lying < 0 && standing >= 0) lying = id;
        else if (standing < 0 && !(animLoadedFlags(id) & PLAYER_ANIMFLAG_LYING)) standing = id;
    }
    ASSERT_GE(lying, 0);
    ASSERT_GE(standing, 0);
    const u32 savedLow = g_animFlags[lying][0];
    animSetFlags(lying, savedLow | PLAYER_ANIMFLAG_LYING, g_animFlags[lying][1]);
    std::vector<ChrRecord*> crowd;
    for (i32 i = playerGameCount(); i < chrRecordCount(); ++i)
        if (ChrRecord* c = &chrRecords()[i]; c->obj && c->obj->model) crowd.push_back(c);
    ASSERT_GE(crowd.size(), 2u) << "the sample level's characters";
    const u32 row = r_->controller;
    auto take = [&] {
        Taken t{r_->flags, r_->flags2, p_->pitch, p_->roll, p_->rotationMode, {}, {}};
        for (const ChrRecord* c : crowd) t.flags3.push_back(c->flags3);
        for (u32 s = 0; s < STATS_IDS; ++s) t.stats.push_back(statsGet(s, row));
        return t;
    };
    std::mt19937 random(56);
    auto fraction = [&] { return std::uniform_real_distribution<f32>(0.0f, 1.0f)(random); };
    i32 flagged = 0, counted = 0;
    for (i32 round = 0; round < 400; ++round) {
        for (ChrRecord* c : crowd) {
            PropRecord* o = c->obj;
            // Along a random direction, some at exactly the flag's distance.
            const f32 a = fraction() * 6.2831853f, d = random() % 4 == 0 ? PLAYER_OVER_BODIES_RADIUS : fraction() * 1.2f;
            o->position[0] = p_->position[0] + d * std::cos(a);
            o->position[1] = p_->position[1] + (random() % 2 ? 0.0f : 0.3f * fraction());
            o->position[2] = p_->position[2] + d * std::sin(a);
            ModelInstance* m = o->model;
            m->blendValue = random() % 2 ? 0.0f : 0.5f;
            m->trackA.animId = static_cast<u32>(random() % 2 ? lying : standing);
            m->trackB.animId = static_cast<u32>(random() % 2 ? lying : standing);
            o->viewMask = random() % 3 == 0 ? 1u : 0u;
            o->room = random() % 3 == 0 ? r_->eyeRoom : r_->eyeRoom + 1;
            c->flags3 = random() % 2 ? (c->flags3 | 0x20000000u) : (c->flags3 & ~0x20000000u);
        }
        gameTicks = static_cast<i32>(random() % 3);
        gameTicksF = static_cast<f32>(gameTicks);
        r_->flags2 = random() % 2 ? (r_->flags2 | PLAYER_FLAG2_STATS) : (r_->flags2 & ~PLAYER_FLAG2_STATS);
        r_->flags ^= random() % 2 ? PLAYER_FLAG_OVER_BODIES : 0u;

        const Taken before = take();
        MatchStats stats;
        std::memcpy(stats, g_matchStats, sizeof stats);
        playerUpdateFloorPosture();
        playerSettleBodyTilt();
        playerUpdateStats();
        const Taken plain = take();
        // Back to the state before, for the one walk.
        std::memcpy(g_matchStats, stats, sizeof stats);
        r_->flags = before.flags, r_->flags2 = before.flags2;
        p_->pitch = before.pitch, p_->roll = before.roll, p_->rotationMode = before.rotationMode;
        for (size_t k = 0; k < crowd.size(); ++k) crowd[k]->flags3 = before.flags3[k];
        playerUpdatePostureAndStats();
        const Taken walk = take();
        ASSERT_EQ(walk.flags, plain.flags) << "round " << round;
        ASSERT_EQ(walk.flags2, plain.flags2) << "round " << round;
        ASSERT_EQ(walk.flags3, plain.flags3) << "round " << round;
        ASSERT_EQ(std::memcmp(walk.stats.data(), plain.stats.data(), walk.stats.size() * sizeof(f32)), 0) << "round " << round;
        EXPECT_EQ(walk.rotationMode, plain.rotationMode);
        flagged += (plain.flags & PLAYER_FLAG_OVER_BODIES) != 0;
        counted += plain.stats[37] != before.stats[37];
    }
    // Both outcomes of the flag and of the count were met.
    EXPECT_GT(flagged, 40);
    EXPECT_LT(flagged, 360);
    EXPECT_GT(counted, 40);
    animSetFlags(lying, savedLow, g_animFlags[lying][1]);
}

}  // namespace
