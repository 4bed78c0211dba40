// A key pressed in the sdl window reaches the game's controller records: SDL's event, the
// fixed scancode table, the keyboard device the Win32 entry opens, and the bindings.
#include "core/ctrl.h"
#include "host/app.h"
#include "host/common/host_internal.h"
#include "host/input.h"
#include "host/win.h"
#include "platform/win32_main.h"

#include <SDL.h>
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <string>

namespace {

class SdlCtrl : public ::testing::Test {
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
        setenv("ORVANE_HOST", "sdl", 1);
        hostInit(0, nullptr);
        ASSERT_EQ(hostBackend(), HOST_BACKEND_SDL);
        started_ = true;
        inputReset();
        ASSERT_EQ(appInit(false, false, false), HR_OK);
        ASSERT_EQ(appCreateWindow("Orvane", hostInstance(), nullptr, nullptr, 0, 0), HR_OK);
        ASSERT_EQ(CreateInput(), HR_OK);
        ctrlInit();
        pump();
    }

    void TearDown() override {
        if (g_keyboard) g_keyboard->Release();
        if (g_mouse) g_mouse->Release();
        if (g_dinput) g_dinput->Release();
        g_keyboard = g_mouse = nullptr;
        g_dinput = nullptr;
        if (started_) appShutdown();
        hostClearMessages();
        inputReset();
        if (savedHost_.empty()) unsetenv("ORVANE_HOST");
        else setenv("ORVANE_HOST", savedHost_.c_str(), 1);
        hostInit(0, nullptr);
    }

    // Events become input on every peek.
    static void pump() {
        HostMsg m;
        while (hostPeekMessage(&m, true))
            if (m.message == WM_QUIT) break;
    }

    static void sendKey(SDL_Scancode scancode, bool down) {
        SDL_Event ev;
        std::memset(&ev, 0, sizeof ev);
        ev.type = down ? SDL_KEYDOWN : SDL_KEYUP;
        ev.key.state = down ? SDL_PRESSED : SDL_RELEASED;
        ev.key.keysym.scancode = scancode;
        ev.key.keysym.sym = SDL_GetKeyFromScancode(scancode);
        ASSERT_EQ(SDL_PushEvent(&ev), 1);
        pump();
    }

    std::string savedHost_;
    bool started_ = false;
};

TEST_F(SdlCtrl, AKeyPressInTheWindowReachesTheControllerRecords) {
    ctrlBindKeyToButton(0x11, JOY_UP1);  // W
    ctrlBindKeyToAxis(0x1E, -1);         // A
    sendKey(SDL_SCANCODE_W, true);
    sendKey(SDL_SCANCODE_A, true);
    sendKey(SDL_SCANCODE_UP, true);
    ctrlUpdate();
    EXPECT_EQ(ctrlButtonsHeld(0), JOY_UP1 | JOY_CURSOR_UP);
    EXPECT_EQ(ctrlButtonsPressed(0), JOY_UP1 | JOY_CURSOR_UP);
    EXPECT_FLOAT_EQ(ctrlRecords[0].axis[1], -1.0f);
    sendKey(SDL_SCANCODE_W, false);
    ctrlUpdate();
    EXPECT_EQ(ctrlButtonsHeld(0), JOY_CURSOR_UP);
    EXPECT_EQ(ctrlButtonsReleased(0), JOY_UP1);
}

}  // namespace
