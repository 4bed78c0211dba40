// The rooms an explosion's box meets, kept between the explosion's steps, against the query.
#include "bg/bgtest.h"

#include "character/damage.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cstring>
#include <random>
#include <vector>

namespace {

class DamageAreaRooms : public BgFixture {
protected:
    static std::vector<i32> plain(const f32 box[6]) {
        i32 out[DAMAGE_AREA_ROOMS];
        i32 n = bgQueryRoomsInBox(0, box, out, DAMAGE_AREA_ROOMS);
        if (n < 0) n = 0;
        if (n > DAMAGE_AREA_ROOMS) n = DAMAGE_AREA_ROOMS;
        return {out, out + n};
    }
    static std::vector<i32> kept(const f32 box[6]) {
        i32 out[DAMAGE_AREA_ROOMS];
        const i32 n = damageAreaRoomsForTests(box, out);
        return {out, out + n};
    }
};

// Boxes asked again and again (as an explosion's steps ask), among others, and on a level loaded
// after the first whose rooms lie elsewhere: each answer is the query's, in its order.
TEST_F(DamageAreaRooms, KeptAnswersAreTheQuerysAcrossStepsAndLoads) {
    std::mt19937 rng(7);
    std::uniform_real_distribution<f32> at(-5.0f, 60.0f), reach(0.0f, 9.0f);
    std::vector<std::array<f32, 6>> boxes;
    for (i32 i = 0; i < 12; ++i) {
        const f32 x = at(rng), y = at(rng) * 0.1f, z = at(rng) * 0.2f, r = reach(rng);
        boxes.push_back({x - r, y - r, z - r, x + r, y + r, z + r});
    }
    boxes.push_back({1.0f, 1.0f, 1.0f, 1.0f, 1.0f, 1.0f});   // a point
    boxes.push_back({-1e6f, -1e6f, -1e6f, 1e6f, 1e6f, 1e6f});  // more rooms than a step takes
    for (const auto& level : {std::pair<i32, f32>{40, 0.5f}, {40, 1.5f}, {6, 10.0f}}) {
        load(bgTestRowLevel(level.first, level.second));
        // The boxes the last level asked last are asked first: their answers are still kept.
        std::reverse(boxes.begin(), boxes.end());
        bool someRooms = false, full = false;
        for (i32 pass = 0; pass < 3; ++pass) {
            for (size_t b = 0; b < boxes.size(); ++b) {
                // Each box twice in a row, as the next step of the same explosion.
                for (i32 again = 0; again < 2; ++again) {
                    const std::vector<i32> want = plain(boxes[b].data());
                    ASSERT_EQ(kept(boxes[b].data()), want)
                        << "level of " << level.first << " rooms " << level.second << " wide, box " << b;
                    someRooms |= !want.empty();
                    full |= want.size() == DAMAGE_AREA_ROOMS;
                }
            }
        }
        EXPECT_TRUE(someRooms);
        EXPECT_TRUE(full || level.first < DAMAGE_AREA_ROOMS);
    }
}

}  // namespace
