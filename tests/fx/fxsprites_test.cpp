// The data kit's effect sprites: the fireball flipbook's ten frames and the pictures of the
// smoke, spark, flame, glow, beam and streak rows all differ.
#include <gtest/gtest.h>

#include <set>
#include <vector>

#include "datakit/sprites.h"

TEST(FxSprites, TheFlipbookFramesAndEffectRowsAreDistinctPictures) {
    std::set<std::vector<uint32_t>> seen;
    std::vector<int> rows = {136, 146, 147, 149, 151, 163, 182};
    for (int r = 214; r <= 223; ++r) rows.push_back(r);
    for (int r : rows) {
        const datakit::DdsImage img = datakit::spritePlaceholder(r);
        ASSERT_EQ(img.width, 32u) << r;
        uint32_t opaque = 0;
        for (uint32_t p : img.pixels) opaque += (p >> 24) > 0;
        EXPECT_GT(opaque, 0u) << "row " << r << " shows something";
        EXPECT_TRUE(seen.insert(img.pixels).second) << "row " << r << " repeats another picture";
    }
}
