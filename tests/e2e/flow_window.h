// The game run in this process in a window of the sdl backend (Xvfb; SDL's offscreen driver
// where there is none) on the whole sample data set, drawn by Mesa's software OpenGL and run frame
// by frame from the test: the test moves the player or the objects between frames and reads back
// the last presented picture as 640 x 480 pixels. A test skips when no video driver starts.
#pragma once
#include "e2e/ppm_shot.h"
#include "e2e/sample_player.h"
#include "platform/sdl_device_helper.h"

#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

class FlowWindowTest : public SamplePlayerTest {
protected:
    const char* worldHost() const override { return "sdl"; }
    void SetUp() override {
        std::string why;
        if (!sdlTestVideoStarts(&why)) GTEST_SKIP() << "no SDL video driver can start: " << why;
        setenv("SDL_AUDIODRIVER", "dummy", 1);
        // The sdl output keeps a copy of each presented frame while a screenshot is asked for.
        setenv("ORVANE_SCREENSHOT", "shot.ppm", 1);
        SamplePlayerTest::SetUp();
        if (IsSkipped() || HasFatalFailure()) return;
        writeSampleData();
    }
    void TearDown() override {
        SamplePlayerTest::TearDown();
        unsetenv("ORVANE_SCREENSHOT");
    }
    // `n` frames as the frame driver runs them in a window, the first with `first` as its input: a
    // game tick of exactly 1/60 s, the frame inside the device's scene with the screen's depth
    // surface, then the present.
    void windowFrames(i32 n, const FlowInput& first = FlowInput{}) {
        for (i32 i = 0; i < n; ++i) {
            flowInputApply(i == 0 ? first : FlowInput{});
            timeTickApply(1.0 / 60.0, false, false);
            g_frameState = 1;
            winOnFrameRender(g_dev, 0.0, 0.0f, nullptr);
            appGetDevice()->Present();
        }
    }
    // The sample level started from one of its start points (1: the corridor).
    void startSampleAt(i32 startPoint) {
        GameSetup setup = setupFor(SAMPLE_LEVEL);
        setup.startPoint = startPoint;
        startLevel(setup);
    }
    // The last presented frame as 640 x 480 pixels 0xAARRGGBB, top row first.
    static bool readFrame(std::vector<u32>* px) {
        px->assign(640u * 480u, 0u);
        return appGetDevice() && appGetDevice()->readBackBuffer(px->data(), 640, 480);
    }
    // The last presented frame, also saved as "shot.ppm" (for `keepShot`).
    bool lastFrame(PpmShot* shot) {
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
};
