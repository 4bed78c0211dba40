// Frames of a game run in this process in a window of the sdl backend, as the frame driver runs
// them: a game tick of exactly 1/60 s, the frame inside the device's scene, then the present;
// and the last presented frame read back for a window test's chosen pixels.
#pragma once
#include "boss/flow_fixture.h"
#include "e2e/ppm_shot.h"
#include "platform/sdl_device_helper.h"

#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

// The game in a window of the sdl backend on the whole sample data set (skipped without a video
// driver); the output keeps a copy of each presented frame while a screenshot is asked for.
class WindowFlowTest : public FlowTest {
protected:
    const char* worldHost() const override { return "sdl"; }
    void SetUp() override {
        std::string why;
        if (!sdlTestVideoStarts(&why)) GTEST_SKIP() << "no SDL video driver can start: " << why;
        setenv("SDL_AUDIODRIVER", "dummy", 1);
        setenv("ORVANE_SCREENSHOT", "shot.ppm", 1);
        FlowTest::SetUp();
        if (IsSkipped() || HasFatalFailure()) return;
        writeWholeSampleDataSet(".", "mkdata.out");
        ASSERT_FALSE(HasFatalFailure()) << TempDir::read("mkdata.out");
    }
    void TearDown() override {
        FlowTest::TearDown();
        unsetenv("ORVANE_SCREENSHOT");
    }
};

// `n` frames, the first with `first` as its input.
inline void windowFrames(i32 n, const FlowInput& first = FlowInput{}) {
    for (i32 i = 0; i < n; ++i) {
        flowInputApply(i == 0 ? first : FlowInput{});
        timeTickApply(1.0 / 60.0, false, false);
        g_frameState = 1;
        winOnFrameRender(g_dev, 0.0, 0.0f, nullptr);
        appGetDevice()->Present();
    }
}

// The last presented frame into `shot`, also saved as "shot.ppm" (for `keepShot`).
inline bool windowLastFrame(PpmShot* shot) {
    std::vector<u32> px(640u * 480u);
    if (!appGetDevice() || !appGetDevice()->readBackBuffer(px.data(), 640, 480)) return false;
    std::string ppm = "P6\n640 480\n255\n";
    for (u32 p : px) ppm += {static_cast<char>(p >> 16), static_cast<char>(p >> 8), static_cast<char>(p)};
    std::FILE* f = std::fopen("shot.ppm", "wb");
    if (!f) return false;
    const bool written = std::fwrite(ppm.data(), 1, ppm.size(), f) == ppm.size();
    std::fclose(f);
    return written && shot->load(ppm);
}
