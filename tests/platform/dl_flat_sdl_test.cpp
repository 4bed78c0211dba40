// Flat quads on the sdl backend (OpenGL, Mesa's software renderer): the picture of many
// blended rectangles and one-pixel rows, as the camera monitor draws them, read back pixel for
// pixel equal to the same quads drawn the plain way (six vertices of format 130 a quad).
#include <random>
#include <vector>

#include "platform/dl_screen_helper.h"
#include "platform/sdl_dl_fixture.h"

namespace {

class DlFlatSdl : public SdlDlDevice {
protected:
    void TearDown() override {
        dlFlatPlainForTests(false);
        SdlDlDevice::TearDown();
    }
    // A striped background, then (unless `bare`) the quads in blend mode 1 (alpha), read back.
    std::vector<u32> picture(bool plain, u32 seed, bool bare = false) {
        dlTestBeginScreen(0xFF000000u);
        for (i32 x = 0; x < 640; x += 40) dlDrawRect(x, 0, x + 20, 480, 0x7F5A3C7Fu);
        dlFlatPlainForTests(plain);
        dlSetBlendMode(1);
        std::mt19937 rng(seed);
        const auto in = [&](i32 lo, i32 hi) { return lo + static_cast<i32>(rng() % static_cast<u32>(hi - lo + 1)); };
        std::vector<i32> ys(900);
        std::vector<u32> argb(ys.size());
        for (size_t i = 0; i < ys.size(); ++i) {
            ys[i] = in(-2, 481);
            argb[i] = static_cast<u32>(in(0, 127)) << 24;  // black rows of every alpha
        }
        dlBeginFlatQuads(bare ? 0 : 1000);
        for (i32 i = 0; i < 40; ++i) {
            const i32 x = in(-30, 620), y = in(-30, 460);
            dlFlatQuad(x, y, x + in(1, 200), y + in(1, 150), static_cast<u32>(rng()) & 0x7F7F7F7Fu);
        }
        dlFlatQuadRows(3, 637, ys.data(), argb.data(), 450);
        dlFlatQuadRows(0, 640, ys.data() + 450, argb.data() + 450, 450);
        dlEndFlatQuads();
        dlFlatPlainForTests(false);
        dlSetBlendMode(0);
        std::vector<u32> px = dlTestReadScreen();
        EXPECT_EQ(dlPresent(), 1);
        return px;
    }
};

TEST_F(DlFlatSdl, TheWindowShowsFlatQuadsAsThePlainQuads) {
    const std::vector<u32> bare = picture(false, 0, true);
    for (const u32 seed : {1u, 2u, 3u}) {
        const std::vector<u32> plain = picture(true, seed), flat = picture(false, seed);
        size_t differing = 0, shaded = 0;
        for (size_t i = 0; i < plain.size(); ++i) {
            differing += plain[i] != flat[i];
            shaded += flat[i] != bare[i];
        }
        EXPECT_EQ(differing, 0u) << "seed " << seed;
        EXPECT_GT(shaded, 100000u) << "seed " << seed << ": the quads are there";
    }
}

}  // namespace
