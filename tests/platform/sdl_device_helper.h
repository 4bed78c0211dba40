// The sdl backend for one test: under the X server of DISPLAY (Xvfb in CI), or SDL's
// offscreen video driver, which needs none, drawn by Mesa's software OpenGL. A test skips
// when no video driver starts at all.
//
//     void SetUp() override {
//         std::string why;
//         if (!sdl_.enter(&why)) GTEST_SKIP() << why;
//         sdl_.keepPresentedFrames("my_test");   // only to read presented frames back
//         sdlTestCreateDevice(false);            // or winTestCreateDevice(), DlDevice, ...
//     }
//     void TearDown() override { sdl_.leave(); }
#pragma once
#include "host/app.h"
#include "host/win.h"
#include "platform/device_helper.h"

#include <SDL.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

// Whether SDL's video starts here. Without a display, or when the one named cannot be
// reached, SDL_VIDEODRIVER is set to the offscreen driver.
inline bool sdlTestVideoStarts(std::string* why) {
    if (!std::getenv("DISPLAY")) setenv("SDL_VIDEODRIVER", "offscreen", 0);
    if (SDL_InitSubSystem(SDL_INIT_VIDEO) != 0) {
        *why = SDL_GetError();
        const char* driver = std::getenv("SDL_VIDEODRIVER");
        if (driver && std::strcmp(driver, "offscreen") == 0) return false;
        setenv("SDL_VIDEODRIVER", "offscreen", 1);
        if (SDL_InitSubSystem(SDL_INIT_VIDEO) != 0) {
            *why += std::string("; offscreen: ") + SDL_GetError();
            return false;
        }
    }
    SDL_QuitSubSystem(SDL_INIT_VIDEO);
    return true;
}

// Switches the host to the sdl backend for one test and back to the backend of before.
class SdlTestBackend {
public:
    // False, with the reason, when no SDL video driver can start: the test skips.
    bool enter(std::string* why) {
        const char* host = std::getenv("ORVANE_HOST");
        savedHost_ = host ? host : "";
        hadHost_ = host != nullptr;
        setenv("SDL_AUDIODRIVER", "dummy", 1);
        std::string reason;
        if (!sdlTestVideoStarts(&reason)) {
            *why = "no SDL video driver can start: " + reason;
            return false;
        }
        // A device an earlier test of the process left made belongs to the backend of before.
        appShutdown();
        setenv("ORVANE_HOST", "sdl", 1);
        hostInit(0, nullptr);
        entered_ = true;
        if (hostBackend() != HOST_BACKEND_SDL) {
            leave();
            *why = "the sdl backend was not chosen";
            return false;
        }
        return true;
    }

    // The sdl output keeps a copy of each presented frame (for readBackBuffer) only while
    // a screenshot is asked for; the file, one per test process, goes at leave().
    void keepPresentedFrames(const char* name) {
        shot_ = ::testing::TempDir() + "orvane_" + name + "_" + std::to_string(getpid()) + ".ppm";
        std::remove(shot_.c_str());
        setenv("ORVANE_SCREENSHOT", shot_.c_str(), 1);
    }
    const std::string& screenshotPath() const { return shot_; }

    // Shuts the framework down (no screenshot is written now) and restores the backend.
    void leave() {
        if (!entered_) return;
        unsetenv("ORVANE_SCREENSHOT");
        appShutdown();
        if (!shot_.empty()) std::remove(shot_.c_str());
        shot_.clear();
        if (hadHost_) setenv("ORVANE_HOST", savedHost_.c_str(), 1);
        else unsetenv("ORVANE_HOST");
        hostInit(0, nullptr);
        entered_ = false;
    }
    bool entered() const { return entered_; }

private:
    std::string savedHost_, shot_;
    bool hadHost_ = false;
    bool entered_ = false;
};

// The null backend chosen for one test, whatever ORVANE_HOST says, and the choice restored.
class NullTestBackend {
public:
    void enter() {
        const char* host = std::getenv("ORVANE_HOST");
        hadHost_ = host != nullptr;
        savedHost_ = host ? host : "";
        setenv("ORVANE_HOST", "null", 1);
        hostInit(0, nullptr);
    }
    void leave() {
        if (hadHost_) setenv("ORVANE_HOST", savedHost_.c_str(), 1);
        else unsetenv("ORVANE_HOST");
        hostInit(0, nullptr);
    }

private:
    std::string savedHost_;
    bool hadHost_ = false;
};

// The 640 x 480 device of the Win32 entry on the sdl backend; `frameDriver` as in
// winTestMakeDevice.
inline void sdlTestCreateDevice(bool frameDriver) {
    const char* failed = winTestMakeDevice(frameDriver);
    ASSERT_TRUE(failed == nullptr) << "sdl device set-up failed at " << failed;
    const AppDeviceSettings* s = appGetDeviceSettings();
    ASSERT_EQ(s->pp.backBufferWidth, TEST_DEVICE_WIDTH);
    ASSERT_EQ(s->pp.backBufferHeight, TEST_DEVICE_HEIGHT);
}
