// A text and a sprite drawn through the game's drawing layer in the sdl backend (Xvfb, or
// SDL's offscreen driver without an X server), checked in the presented frame.
#include "core/font.h"
#include "core/gamesetup.h"
#include "core/gui.h"
#include "core/mem.h"
#include "core/preload.h"
#include "core/view.h"
#include "datakit/font.h"
#include "datakit/sprites.h"
#include "host/app.h"
#include "host/common/host_internal.h"
#include "host/gfx.h"
#include "host/win.h"
#include "platform/sdl_device_helper.h"
#include "platform/win32_cfg.h"
#include "platform/win32_dl.h"
#include "platform/win32_em.h"
#include "platform/win32_frame.h"
#include "platform/win32_gfxstate.h"
#include "platform/win32_log.h"

#include <SDL.h>
#include <gtest/gtest.h>

#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

namespace {

constexpr u32 W = 640, H = 480;

class SdlText : public ::testing::Test {
protected:
    void SetUp() override {
        std::string why;
        if (!sdl_.enter(&why)) GTEST_SKIP() << why;
        oldDir_ = std::filesystem::current_path();
        std::filesystem::current_path(std::string(ORVANE_SOURCE_DIR) + "/data");  // the effect files
        sdl_.keepPresentedFrames("sdl_text");
        logClose();
        cfgClear();
        g_currentMode = {static_cast<i32>(W), static_cast<i32>(H), 60};
        g_frameState = 0;
        gfxstateReset();
        testing::internal::CaptureStdout();
        memInit(memGameBuffer(), MEM_BUFFER_SIZE);
        memReset();
        testing::internal::GetCapturedStdout();

        winTestCreateDevice();
        if (HasFatalFailure()) return;
        emReset();
        viewInit();
        viewReset();

        g_gameSetupCurrent = GameSetup{};
        g_gameSetupCurrent.level = 1;
        preloadReset();
        textResetForTests();
        textReset();
    }

    void TearDown() override {
        textResetForTests();
        guiSprites[GUI_ROW_DPAD].textureId = -1;
        if (sdl_.entered()) emLevelEnd();
        sdl_.leave();
        if (!oldDir_.empty()) std::filesystem::current_path(oldDir_);
    }

    // A texture of the table from an image, through a DDS file in game memory.
    static i32 texture(const datakit::DdsImage& image) {
        const std::vector<u8> file = datakit::ddsEncode(image, datakit::DdsFormat::A8R8G8B8);
        void* data = memAlloc(static_cast<u32>(file.size()), MEM_LEVEL);
        std::memcpy(data, file.data(), file.size());
        i32 index = -1;
        emCreateTextureFromMemory(nullptr, data, static_cast<u32>(file.size()), &index);
        return index;
    }

    std::vector<u32> present() {
        dlEndScene();
        EXPECT_EQ(dlPresent(), 1);
        std::vector<u32> px(static_cast<size_t>(W) * H, 0xDEADBEEFu);
        EXPECT_TRUE(g_dev->readBackBuffer(px.data(), W, H));
        return px;
    }
    static u32 at(const std::vector<u32>& px, i32 x, i32 y) { return px[static_cast<size_t>(y) * W + x]; }
    static u32 channel(u32 argb, int shift) { return (argb >> shift) & 0xFF; }

    SdlTestBackend sdl_;
    std::filesystem::path oldDir_;
};

TEST_F(SdlText, TextAndSpriteReachTheScreen) {
    std::string error;
    datakit::DdsImage sheet;
    ASSERT_TRUE(datakit::fontRenderSheet(datakit::fontSheetSpec(1), datakit::fontCommittedLayout(1), &sheet, &error))
        << error;
    fontTextures[2].textureId = texture(sheet);
    guiSprites[GUI_ROW_DPAD].textureId = texture(datakit::ddsSolid(32, 32, 0xFF40C040u));

    ASSERT_EQ(dlBeginScene(), 1);
    dlClearRect(0, 0, 0, W, H, 0xFF000000u);
    viewApplyCurrent();
    dlSetScissor(0, 0, W - 1, H - 1);
    dlSetBlendMode(1);
    textSetFont(26);  // book at 1.6
    textDraw(40.0f, 40.0f, "Hello", 0x7F7F7F7Fu);
    guiDrawSprite(300.0f, 200.0f, GUI_ROW_DPAD, 0x7F7F7F7Fu);
    const std::vector<u32> px = present();

    // The 'H' at 1.6: its left stem starts a few pixels right of the pen, from the cap top
    // (y offset 3) to the baseline (15 rows down), all scaled by 1.6.
    const FontGlyph& h = fontTextures[2].glyphs['H' - 32];
    const i32 top = 40 + static_cast<i32>(h.yOffset * 1.6f), bottom = 40 + static_cast<i32>((h.yOffset + h.height) * 1.6f);
    u32 lit = 0, rows = 0;
    for (i32 y = top + 1; y < bottom - 1; ++y, ++rows) {
        u32 best = 0;
        for (i32 x = 40; x < 40 + 8; ++x) best = std::max(best, channel(at(px, x, y), 8));
        if (best > 0xC0) ++lit;
    }
    EXPECT_EQ(lit, rows) << "the stem of the H is not drawn";
    EXPECT_LT(channel(at(px, 40 + 6, top - 3), 8), 0x10u) << "above the letter";
    EXPECT_LT(channel(at(px, 200, 40 + 10), 8), 0x10u) << "past the text";

    // The sprite at its natural 32 x 32, in its own colour.
    const u32 inside = at(px, 316, 216);
    EXPECT_GT(channel(inside, 8), 0x80u);
    EXPECT_LT(channel(inside, 16), 0x50u);
    EXPECT_LT(channel(at(px, 334, 216), 8), 0x10u);
    EXPECT_LT(channel(at(px, 316, 234), 8), 0x10u);
}

}  // namespace
