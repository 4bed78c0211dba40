// A text and a sprite drawn through the game's drawing layer in the sdl backend (Xvfb, or
// SDL's offscreen driver without an X server), checked in the presented frame.
#include "core/font.h"
#include "core/gui.h"
#include "core/mem.h"
#include "datakit/font.h"
#include "datakit/sprites.h"
#include "host/app.h"
#include "host/common/host_internal.h"
#include "host/gfx.h"
#include "host/win.h"
#include "platform/win32_cfg.h"
#include "platform/win32_dl.h"
#include "platform/win32_em.h"
#include "platform/win32_frame.h"
#include "platform/win32_gfxstate.h"
#include "platform/win32_log.h"
#include "core/preload.h"
#include "core/view.h"
#include "game/game.h"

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
        const char* host = std::getenv("ORVANE_HOST");
        savedHost_ = host ? host : "";
        setenv("SDL_AUDIODRIVER", "dummy", 1);
        if (!std::getenv("DISPLAY")) setenv("SDL_VIDEODRIVER", "offscreen", 0);
        if (SDL_InitSubSystem(SDL_INIT_VIDEO) != 0) {
            setenv("SDL_VIDEODRIVER", "offscreen", 1);
            if (SDL_InitSubSystem(SDL_INIT_VIDEO) != 0) GTEST_SKIP() << "no SDL video driver: " << SDL_GetError();
        }
        SDL_QuitSubSystem(SDL_INIT_VIDEO);
        oldDir_ = std::filesystem::current_path();
        std::filesystem::current_path(std::string(ORVANE_SOURCE_DIR) + "/data");  // the effect files
        shot_ = ::testing::TempDir() + "orvane_sdl_text_" + std::to_string(getpid()) + ".ppm";
        setenv("ORVANE_SCREENSHOT", shot_.c_str(), 1);  // keeps each presented frame readable
        setenv("ORVANE_HOST", "sdl", 1);
        hostInit(0, nullptr);
        ASSERT_EQ(hostBackend(), HOST_BACKEND_SDL);
        started_ = true;
        logClose();
        cfgClear();
        g_currentMode = {static_cast<i32>(W), static_cast<i32>(H), 60};
        g_frameState = 0;
        gfxstateReset();
        testing::internal::CaptureStdout();
        memInit(memGameBuffer(), MEM_BUFFER_SIZE);
        memReset();
        testing::internal::GetCapturedStdout();

        ASSERT_EQ(appInit(false, false, false), HR_OK);
        appSetCallbackDeviceCreated(winOnDeviceCreated);
        appSetCallbackDeviceReset(winOnDeviceReset);
        appSetCallbackDeviceLost(winOnDeviceLost);
        appSetCallbackDeviceDestroyed(winOnDeviceDestroyed);
        appSetCallbackFrameRender(winOnFrameRender);
        ASSERT_EQ(appCreateWindow("Orvane", hostInstance(), nullptr, nullptr, 0, 0), HR_OK);
        AppDeviceSettings want = {};
        want.behaviorFlags = GFX_CREATE_HARDWARE_VERTEXPROCESSING;
        want.pp.backBufferWidth = W;
        want.pp.backBufferHeight = H;
        want.pp.backBufferFormat = GFXFMT_A8R8G8B8;
        want.pp.fullScreenRefreshRate = 60;
        AppMatchOptions match = {};
        match.resolution = APP_MT_CLOSEST_TO_INPUT;
        match.backBufferFormat = APP_MT_PRESERVE_INPUT;
        AppDeviceSettings got;
        ASSERT_EQ(appFindValidDeviceSettings(&got, &want, &match), HR_OK);
        ASSERT_EQ(appCreateDeviceFromSettings(&got, true), HR_OK);
        ASSERT_NE(g_dev, nullptr);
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
        if (started_) {
            emLevelEnd();
            appShutdown();
        }
        unsetenv("ORVANE_SCREENSHOT");
        std::remove(shot_.c_str());
        if (!oldDir_.empty()) std::filesystem::current_path(oldDir_);
        if (savedHost_.empty()) unsetenv("ORVANE_HOST");
        else setenv("ORVANE_HOST", savedHost_.c_str(), 1);
        hostInit(0, nullptr);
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

    std::string savedHost_, shot_;
    std::filesystem::path oldDir_;
    bool started_ = false;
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
