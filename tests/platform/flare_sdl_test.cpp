// Flare visibility on the sdl backend: the frame's depth comes back from the device
// without the frame waiting for it, and a source behind drawn geometry is not seen.
#include <gtest/gtest.h>

#include <SDL.h>

#include "platform/dl_screen_helper.h"
#include "platform/flare_fixture.h"
#include "platform/sdl_dl_fixture.h"

namespace {

class FlareSdl : public SdlDlDevice {
protected:
    void SetUp() override {
        SdlDlDevice::SetUp();
        if (IsSkipped() || HasFatalFailure()) return;
        level_.enter();
    }
    void TearDown() override {
        if (sdl_.entered()) level_.leave();
        SdlDlDevice::TearDown();
    }
    FlareTestLevel level_;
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
