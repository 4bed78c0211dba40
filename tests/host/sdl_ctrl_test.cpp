// A key pressed in the sdl window reaches the game's controller records: SDL's event, the
// fixed scancode table, the keyboard device the Win32 entry opens, and the bindings.
#include "core/ctrl.h"
#include "core/ctrlhooks.h"
#include "host/app.h"
#include "host/common/host_internal.h"
#include "host/input.h"
#include "host/win.h"
#include "platform/win32_cfg.h"
#include "platform/win32_main.h"

#include <SDL.h>
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <string>

namespace {

// Runs the real sdl backend with a window and the game's own input set-up. Tests push synthetic
// SDL events, pump the message queue so that they become input, then call ctrlUpdate to run one
// frame of the controller code.
class SdlCtrl : public ::testing::Test {
protected:
    void SetUp() override {
        // The variable is copied before set-up overwrites it. The environment belongs to the whole
        // process, so other tests would otherwise inherit the sdl host.
        const char* host = std::getenv("ORVANE_HOST");
        savedHost_ = host ? host : "";
        setenv("SDL_AUDIODRIVER", "dummy", 1);
        // Without a display the offscreen driver is the default, but a driver already chosen in
        // the environment is kept, as the last argument of 0 does not overwrite.
        if (!std::getenv("DISPLAY")) setenv("SDL_VIDEODRIVER", "offscreen", 0);
        if (SDL_InitSubSystem(SDL_INIT_VIDEO) != 0) {
            setenv("SDL_VIDEODRIVER", "offscreen", 1);
            if (SDL_InitSubSystem(SDL_INIT_VIDEO) != 0) GTEST_SKIP() << "no SDL video driver: " << SDL_GetError();
        }
        // The start above was only a probe for a working driver. It is undone so that the
        // application starts video itself.
        SDL_QuitSubSystem(SDL_INIT_VIDEO);
        setenv("ORVANE_HOST", "sdl", 1);
        hostInit(0, nullptr);
        ASSERT_EQ(hostBackend(), HOST_BACKEND_SDL);
        // Tear-down also runs after a skip, and only then knows from this flag whether there is an
        // application to shut down.
        started_ = true;
        inputReset();
        ASSERT_EQ(appInit(false, false, false), HR_OK);
        ASSERT_EQ(appCreateWindow("Orvane", hostInstance(), nullptr, nullptr, 0, 0), HR_OK);
        ASSERT_EQ(CreateInput(), HR_OK);
        ctrlInit();
        pump();
    }

    void TearDown() override {
        // Any of these can be null after an early end of set-up or without a mouse. They are
        // globals, so they are cleared after the release to leave no dangling pointer for the next
        // test.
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
        // The host is chosen again from the restored environment.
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
        // The scancode is what selects the key; the symbol is filled in to make the event
        // complete.
        ev.key.keysym.sym = SDL_GetKeyFromScancode(scancode);
        // SDL returns 1 when the event was queued, 0 when a filter dropped it and a negative value
        // on an error.
        ASSERT_EQ(SDL_PushEvent(&ev), 1);
        pump();
    }

    static void sendEvent(SDL_Event ev) {
        ASSERT_EQ(SDL_PushEvent(&ev), 1);
        pump();
    }

    static void sendButton(u8 button, bool down) {
        SDL_Event ev;
        std::memset(&ev, 0, sizeof ev);
        ev.type = down ? SDL_MOUSEBUTTONDOWN : SDL_MOUSEBUTTONUP;
        ev.button.button = button;
        ev.button.state = down ? SDL_PRESSED : SDL_RELEASED;
        sendEvent(ev);
    }

    // In SDL a positive y is a turn away from the user, which the bindings see as scrolling up.
    static void sendWheel(i32 notches) {
        SDL_Event ev;
        std::memset(&ev, 0, sizeof ev);
        ev.type = SDL_MOUSEWHEEL;
        ev.wheel.y = notches;
        ev.wheel.direction = SDL_MOUSEWHEEL_NORMAL;
        sendEvent(ev);
    }

    static void sendMotion(i32 dx, i32 dy) {
        SDL_Event ev;
        std::memset(&ev, 0, sizeof ev);
        ev.type = SDL_MOUSEMOTION;
        ev.motion.xrel = dx;
        ev.motion.yrel = dy;
        sendEvent(ev);
    }

    std::string savedHost_;
    bool started_ = false;
};

TEST_F(SdlCtrl, AKeyPressInTheWindowReachesTheControllerRecords) {
    ctrlBindKeyToButton(0x11, JOY_UP1);  // W
    ctrlBindKeyToAxis(0x1E, -1);         // A
    sendKey(SDL_SCANCODE_W, true);
    sendKey(SDL_SCANCODE_A, true);
    // The up arrow is not bound in this test, yet it is expected as a cursor button beside the
    // bound W.
    sendKey(SDL_SCANCODE_UP, true);
    ctrlUpdate();
    EXPECT_EQ(ctrlButtonsHeld(0), JOY_UP1 | JOY_CURSOR_UP);
    EXPECT_EQ(ctrlButtonsPressed(0), JOY_UP1 | JOY_CURSOR_UP);
    // The axis binding of A has the sign -1, so holding it drives the axis fully negative.
    EXPECT_FLOAT_EQ(ctrlRecords[0].axis[1], -1.0f);
    sendKey(SDL_SCANCODE_W, false);
    ctrlUpdate();
    // W is reported as released, while the arrow, which had no new event, stays held.
    EXPECT_EQ(ctrlButtonsHeld(0), JOY_CURSOR_UP);
    EXPECT_EQ(ctrlButtonsReleased(0), JOY_UP1);
}

// A key or button pressed and released between two frames still reaches the records once.
TEST_F(SdlCtrl, TapsBetweenTwoFramesAreSeen) {
    ctrlBindKeyToButton(0x11, JOY_UP1);  // W
    ctrlBindKeyToButton(KEY_MOUSE_BUTTON0, JOY_R1);
    ctrlUpdate();
    ctrlUpdate();
    sendKey(SDL_SCANCODE_W, true);
    sendKey(SDL_SCANCODE_W, false);
    u32 wanted = JOY_UP1;
    // A machine may have no mouse, so the button takes part only when there is a device to read.
    if (g_mouse) {
        sendButton(SDL_BUTTON_LEFT, true);
        sendButton(SDL_BUTTON_LEFT, false);
        wanted |= JOY_R1;
    }
    ctrlUpdate();
    EXPECT_EQ(ctrlButtonsPressed(0), wanted);
    // Without new events the tap ends one frame later: nothing is held and the release is seen.
    ctrlUpdate();
    EXPECT_EQ(ctrlButtonsHeld(0), 0u);
    EXPECT_EQ(ctrlButtonsReleased(0), wanted);
}

// One notch of SDL's wheel must pass the wheel threshold, which counts in the mouse state's
// units; buttons and motion reach the bindings and the mouse stick.
TEST_F(SdlCtrl, MouseButtonsWheelAndMotionInTheWindowReachTheRecords) {
    if (!g_mouse) GTEST_SKIP() << "no mouse";
    cfgClear();
    // Zeroed settings and an empty configuration keep the expected numbers independent of what
    // earlier code left there.
    std::memset(ctrlHookProfileSettings(), 0, CTRL_PROFILE_SETTINGS_WORDS * sizeof(u32));
    ctrlHookProfileSettings()[CTRL_PROFILE_SENSITIVITY] = 8;  // divisor 8
    ctrlBindKeyToButton(KEY_MOUSE_BUTTON0, JOY_R1);
    ctrlBindKeyToButton(KEY_MOUSE_BUTTON1, JOY_L1);
    ctrlBindKeyToButton(KEY_MOUSE_SCROLL_UP, JOY_GUN_0);
    ctrlBindKeyToButton(KEY_MOUSE_SCROLL_DOWN, JOY_GUN_0 << 1);
    ctrlUpdate();  // the mouse's first read: it may have to be acquired again
    ctrlUpdate();
    sendButton(SDL_BUTTON_LEFT, true);
    sendButton(SDL_BUTTON_RIGHT, true);
    sendWheel(-1);
    sendMotion(16, 8);
    ctrlUpdate();
    EXPECT_EQ(ctrlButtonsHeld(0), JOY_R1 | JOY_L1 | (JOY_GUN_0 << 1));
    // The left button also acts as enter, apart from the binding it has.
    EXPECT_EQ(ctrlMouseButton(), JOY_ENTER);
    EXPECT_FLOAT_EQ(ctrlRecords[0].axis[3], 0.2f);   // 16 / 8 * 0.1
    // 8 / 8 * 0.1 is 0.1, and the sign is turned so that moving the mouse down gives a negative
    // value.
    EXPECT_FLOAT_EQ(ctrlRecords[0].axis[4], -0.1f);  // the mouse's y grows downwards
    sendButton(SDL_BUTTON_LEFT, false);
    sendWheel(1);
    ctrlUpdate();
    EXPECT_EQ(ctrlButtonsHeld(0), JOY_L1 | JOY_GUN_0);
    // A wheel notch has no release event of its own. The down notch lasts a single update, so it
    // shows up as released here together with the left button.
    EXPECT_EQ(ctrlButtonsReleased(0), JOY_R1 | (JOY_GUN_0 << 1));
    EXPECT_EQ(ctrlRecords[0].axis[3], 0.0f);  // motion is counted once
    sendButton(SDL_BUTTON_RIGHT, false);
    ctrlUpdate();
    EXPECT_EQ(ctrlButtonsHeld(0), 0u);
    cfgClear();
}

}  // namespace
