// Flare visibility on the sdl backend: the frame's depth comes back from the device
// without the frame waiting for it, and a source behind drawn geometry is not seen.
#include <gtest/gtest.h>

#include <SDL.h>

#include "game/game.h"
#include "platform/dl_screen_helper.h"
#include "platform/sdl_device_helper.h"
#include "platform/win32_flare.h"

namespace {

class FlareSdl : public DlDevice {
protected:
    void SetUp() override {
        std::string why;
        if (!sdl_.enter(&why)) GTEST_SKIP() << why;
        DlDevice::SetUp();
        createDevice();
        if (HasFatalFailure()) return;
        savedLevel_ = g_gameSetupCurrent.level;
        g_gameSetupCurrent.level = 1;
        flarePreload();
        flareLevelReset();
        flareSetDepthSource(nullptr, nullptr);
    }
    void TearDown() override {
        if (!sdl_.entered()) return;
        flareLevelEnd();
        g_gameSetupCurrent.level = savedLevel_;
        DlDevice::TearDown();
        sdl_.leave();
    }
    SdlTestBackend sdl_;
    i32 savedLevel_ = 0;
};

TEST_F(FlareSdl, ASourceBehindDrawnGeometryIsNotSeen) {
    flareFrameBegin();
    dlTestBeginScreen(0xFF000000u);
    dlClearDepthRect(0, 0, 640, 480);
    // A wall at depth 0.2 over the left half of the screen.
    dlSetDepthMode(1);
    dlDrawVavRectZ(0.0f, 0.0f, 320.0f, 480.0f, 0.2f, 0, 0, 16, 16, 0x7F7F7F7Fu);
    for (u32 id : {1u, 2u}) {
        ASSERT_EQ(flareBegin(0, id, 0), 1);
        flareAddSample(id == 1 ? 100.0f : 500.0f, 240.0f, 0.5f, 100);
        flareEnd();
    }
    dlEndScene();
    flareFrameEnd();
    ASSERT_EQ(dlPresent(), 1);
    // The copy arrives within a few frames; until it does, the answers stay 0.
    bool arrived = false;
    for (int frame = 0; frame < 6 && !arrived; ++frame) {
        SDL_Delay(20);
        flareFrameBegin();
        arrived = flareQuery(0, 2, 0) != 0;
    }
    ASSERT_TRUE(arrived) << "no depth copy came back";
    EXPECT_EQ(flareQuery(0, 2, 0), 100u);
    EXPECT_EQ(flareQuery(0, 1, 0), 0u);
}

}  // namespace
