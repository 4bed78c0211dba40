// The weapon row's clip picture: rows and columns of a clip's cartridges.
#include "hud/hud.h"

#include <gtest/gtest.h>

namespace {

TEST(HudClipLayout, FitsTheClipIntoRowsOfTheStrip) {
    struct Case { i32 clip, base, players; i32 across, columns, rows, repeats; bool number; };
    const Case cases[] = {
        {6, 8, 1, 8, 6, 1, 1, false},
        {30, 8, 1, 16, 15, 2, 2, false},  // m = 8 leaves 5 rows of 6: twice as wide
        {30, 8, 2, 16, 15, 2, 2, true},   // two rows with two players: the number
        {32, 8, 1, 16, 16, 2, 2, false},
        {32, 8, 3, 16, 16, 2, 2, true},
        {1, 4, 1, 4, 1, 1, 1, false},
        {6, 8, 4, 8, 6, 1, 1, false},     // one row stays a picture with any players
        {7, 4, 1, 8, 7, 1, 2, false},     // a prime: one row once it fits across
        {0, 8, 1, 8, 8, 0, 1, false},     // an empty clip: no rows
        {12, 0, 1, 8, 6, 2, 8, false},    // no base: one across to start from
    };
    for (const Case& c : cases) {
        const HudClipLayout l = hudClipLayout(c.clip, c.base, c.players);
        EXPECT_EQ(l.across, c.across) << c.clip << "/" << c.base;
        EXPECT_EQ(l.columns, c.columns) << c.clip << "/" << c.base;
        EXPECT_EQ(l.rows, c.rows) << c.clip << "/" << c.base;
        EXPECT_EQ(l.repeats, c.repeats) << c.clip << "/" << c.base;
        EXPECT_EQ(l.asNumber, c.number) << c.clip << "/" << c.base << " players " << c.players;
    }
}

}  // namespace
