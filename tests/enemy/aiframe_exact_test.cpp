// The AI frame's quick forms against the plain ones they replace: the code sets of the message
// chain's fixed handlers, read by one shift, against the lists they are built from; the heading
// of a direction against the angle wrapped by its floor.
#include "core/maths.h"
#include "enemy/aiint.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <climits>
#include <cmath>
#include <cstring>
#include <iterator>
#include <limits>

namespace {

template <class Set>
bool listed(i32 code) {
    return std::find(std::begin(Set::codes), std::end(Set::codes), code) != std::end(Set::codes);
}

TEST(AiMessageCodeSets, EveryCodeReadsAsItsList) {
    std::vector<i32> codes = {INT_MIN, -2001, -64, -1, 0, 64, 65, 1999, 2064, 2065, 4000, 2000 + 64 * 2, INT_MAX};
    for (i32 c = 0; c < 70; ++c) codes.push_back(c);
    for (i32 c = 1990; c < 2070; ++c) codes.push_back(c);
    i32 pre = 0, def = 0;
    for (i32 c : codes) {
        EXPECT_EQ(aiMessagePreActs(c), listed<AiPreHandlerCodes>(c)) << c;
        EXPECT_EQ(aiDefaultActs(c), listed<AiDefaultHandlerCodes>(c)) << c;
        pre += aiMessagePreActs(c), def += aiDefaultActs(c);
    }
    EXPECT_EQ(pre, static_cast<i32>(std::size(AiPreHandlerCodes::codes)));
    EXPECT_EQ(def, static_cast<i32>(std::size(AiDefaultHandlerCodes::codes)));
    // The per-frame messages: the turn goes to the default handler, the look and the pre-update
    // to neither fixed handler.
    EXPECT_TRUE(aiDefaultActs(AIMSG_TURN));
    EXPECT_FALSE(aiMessagePreActs(AIMSG_TURN));
    for (i32 c : {AIMSG_LOOK, AIMSG_PRE_UPDATE}) EXPECT_FALSE(aiMessagePreActs(c) || aiDefaultActs(c)) << c;
}

// Bit for bit (the sign of a zero included) over a sweep of directions, the axes, both zeros,
// denormal and huge components and NaN.
TEST(AiHeading, ReadsAsTheWrappedAngle) {
    auto plain = [](f32 dx, f32 dz) {
        const f32 a = std::atan2(dx, dz) * MATHS_RAD_TO_DEG;
        return a - std::floor(a / 360.0f) * 360.0f;
    };
    auto same = [](f32 a, f32 b) { return std::memcmp(&a, &b, sizeof a) == 0; };
    const f32 tiny = std::numeric_limits<f32>::denorm_min(), big = std::numeric_limits<f32>::max();
    std::vector<f32> parts = {0.0f, -0.0f, tiny, -tiny, 2 * tiny, -2 * tiny, 1e-40f, -1e-40f, 1e-30f, -1e-30f,
                              1.0f, -1.0f, 1e30f, -1e30f, big, -big, std::numeric_limits<f32>::infinity(),
                              -std::numeric_limits<f32>::infinity(), std::nanf("")};
    i32 cases = 0;
    for (f32 dx : parts)
        for (f32 dz : parts) {
            ASSERT_TRUE(same(aiHeadingTo(dx, dz), plain(dx, dz)) || (std::isnan(plain(dx, dz)) && std::isnan(aiHeadingTo(dx, dz))))
                << dx << " " << dz;
            ++cases;
        }
    for (i32 i = 0; i < 20000; ++i) {
        const f32 a = static_cast<f32>(i) * 0.000314159f, r = 0.001f + static_cast<f32>(i % 97) * 3.7f;
        const f32 dx = r * std::sin(a), dz = r * std::cos(a);
        ASSERT_TRUE(same(aiHeadingTo(dx, dz), plain(dx, dz))) << dx << " " << dz;
        ++cases;
    }
    EXPECT_GT(cases, 20000);
    EXPECT_EQ(aiHeadingTo(1.0f, 0.0f), 90.0f);
    EXPECT_EQ(aiHeadingTo(-1.0f, 0.0f), 270.0f);
}

}  // namespace
