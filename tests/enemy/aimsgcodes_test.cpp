// The code sets of the message chain's fixed handlers, read by one shift, against the lists
// they are built from: every code of both ranges, their edges and codes far outside.
#include "enemy/aiint.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <climits>
#include <iterator>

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

}  // namespace
