// The data kit's effect sprites: the fireball flipbook's ten frames and the pictures of the
// smoke, spark, flame, glow, beam and streak rows all differ.
#include <gtest/gtest.h>

#include <set>
#include <vector>

#include "datakit/sprites.h"

// Both tests ask spritePlaceholder() for one picture per row and insert its whole pixel vector
// into a set, so a refused insert means an earlier row had identical pixels. Each test has its own
// set, so a picture shared between the two tests' rows is not noticed.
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

TEST(FxSprites, TheFireSpriteFramesAreEightDistinctPicturesInColourAndInGrey) {
    std::set<std::vector<uint32_t>> seen;
    for (int r = 199; r <= 213; ++r) {
        const datakit::DdsImage img = datakit::spritePlaceholder(r);
        uint32_t opaque = 0;
        bool grey = true;
        for (uint32_t p : img.pixels) {
            opaque += (p >> 24) > 0;
            // One pixel with unequal red, green and blue clears the flag for good: 0x80404040
            // keeps it, 0x80404140 does not. Transparent pixels count too.
            grey = grey && ((p >> 16) & 0xff) == ((p >> 8) & 0xff) && ((p >> 8) & 0xff) == (p & 0xff);
        }
        EXPECT_GT(opaque, 0u) << "row " << r << " shows something";
        // Checked both ways: rows 199 to 206 need at least one coloured pixel.
        EXPECT_EQ(grey, r >= 207) << "rows 207 on are the grey set: " << r;
        EXPECT_TRUE(seen.insert(img.pixels).second) << "row " << r << " repeats another picture";
    }
}
