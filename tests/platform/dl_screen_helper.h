// Drawing a table texture on screen and reading the 640 x 480 back buffer back, for the
// tests that check textures reach a real window.
#pragma once
#include "platform/dl_fixture.h"

#include <gtest/gtest.h>
#include <vector>

// Begins a scene over the whole 640 x 480 screen, depth test and blending off, cleared
// to `argb`.
inline void dlTestBeginScreen(u32 argb) {
    ASSERT_EQ(dlBeginScene(), 1);
    dlSetViewport(0, 0, 640, 480, 0.0f, 1.0f);
    dlSetScissor(0, 0, 639, 479);
    dlSetDepthMode(0);
    dlSetBlendMode(0);
    dlClearRect(0, 0, 0, 640, 480, argb);
}

// Texture `index` over the 32 x 32 square at (x, y) (each texel of a 16 x 16 texture
// 2 x 2 pixels), white in the console colour scale.
inline void dlTestDrawTextureAt(i32 index, i32 x, i32 y) {
    const TextureEntry* e = emGetEntry(index);
    ASSERT_NE(e, nullptr);
    dlSetTexture(index);
    dlDrawVavRect(x, y, x + 32, y + 32, 0, 0, static_cast<i16>(16 * e->usedWidth),
                  static_cast<i16>(16 * e->usedHeight), 0x7F7F7F7Fu);
}

// Ends the scene and reads the back buffer (0xDEADBEEF where nothing could be read).
inline std::vector<u32> dlTestReadScreen() {
    dlEndScene();
    std::vector<u32> px(640 * 480, 0xDEADBEEFu);
    GfxSurface* back = nullptr;
    EXPECT_EQ(g_dev->GetBackBuffer(0, 0, GFXBACKBUFFER_TYPE_MONO, &back), HR_OK);
    if (back) {
        EXPECT_TRUE(g_dev->readRenderTarget(back, px.data(), 640, 480));
        back->Release();
    }
    return px;
}

// The colour channels agree within `tolerance`.
inline bool dlTestNearRgbBy(u32 a, u32 b, int tolerance) {
    for (int s = 0; s < 24; s += 8) {
        int d = static_cast<int>((a >> s) & 0xFF) - static_cast<int>((b >> s) & 0xFF);
        if (d < -tolerance || d > tolerance) return false;
    }
    return true;
}
// Within 8: filtering and 16-bit formats round.
inline bool dlTestNearRgb(u32 a, u32 b) { return dlTestNearRgbBy(a, b, 8); }
