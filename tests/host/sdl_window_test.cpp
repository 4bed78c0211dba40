// The sdl backend in a real window: under Xvfb, or SDL's offscreen video driver when no
// X server is there, drawn by Mesa's software OpenGL.
#include "host/app.h"
#include "host/common/host_internal.h"
#include "host/input.h"
#include "host/win.h"
#include "platform/sdl_device_helper.h"

#include <SDL.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <iterator>
#include <string>
#include <vector>

namespace {

// Runs the backend with a window and checks both directions: what is cleared and presented can be
// read back, and SDL events come out as the game's messages, hook calls and input states. The
// fixture creates the device and empties the message queue before each test. Input tests push
// made-up SDL events and then call drain(), because pushing only queues them and peeking for
// messages is what processes them. Hooks, messages, input state and the recorded keys outlive a
// single test, so TearDown clears them.
constexpr u32 W = 640, H = 480;

// Holds a copy of the event, as the hook is given only a pointer to a structure that belongs to
// its caller.
struct SeenKey {
    u64 message;
    HostKeyboardEvent ev;
};
// Global because the hook is a plain function with no way to be given the fixture.
std::vector<SeenKey> g_seenKeys;

// Records every key; swallows Alt+F4 as the game's own hook does.
i64 recordingHook(i32 code, u64 wParam, i64 lParam) {
    const auto* ev = reinterpret_cast<const HostKeyboardEvent*>(lParam);
    g_seenKeys.push_back({wParam, *ev});
    return code == HC_ACTION && ev->vkCode == VK_F4 && (ev->flags & LLKHF_ALTDOWN) ? 1 : 0;
}

class SdlWindow : public ::testing::Test {
protected:
    void SetUp() override {
        std::string why;
        if (!sdl_.enter(&why)) GTEST_SKIP() << why;
        sdl_.keepPresentedFrames("sdl_shot");
        // What the game asks for: 640 x 480 at 60 Hz, full screen (a window here).
        sdlTestCreateDevice(false);
        if (HasFatalFailure()) return;
        EXPECT_EQ(appGetDeviceSettings()->pp.fullScreenRefreshRate, 60u);
        device_ = appGetDevice();
        // Throws away the messages that creating the window produced, so a test finds its own.
        drain();
    }

    void TearDown() override {
        sdl_.leave();  // only the screenshot test, which shuts down itself, wants the file
        hostRemoveAllHooks();
        hostClearMessages();
        inputReset();
        g_seenKeys.clear();
    }

    // Takes every message waiting now (events are pumped on each peek).
    std::vector<HostMsg> drain() {
        // Returns the messages in the order they came. WM_QUIT ends the loop and is taken off the
        // queue, but it is not part of the result.
        std::vector<HostMsg> out;
        HostMsg m;
        while (hostPeekMessage(&m, true)) {
            if (m.message == WM_QUIT) break;
            out.push_back(m);
        }
        return out;
    }

    // The size must be that of the current back buffer, so a test that changes the mode passes its
    // own. The marker fill keeps a read that wrote nothing from looking like a real frame.
    std::vector<u32> presentAndRead(u32 w = W, u32 h = H) {
        EXPECT_EQ(device_->Present(), HR_OK);
        std::vector<u32> px(static_cast<size_t>(w) * h, 0xDEADBEEFu);
        EXPECT_TRUE(device_->readBackBuffer(px.data(), w, h));
        return px;
    }

    static u32 at(const std::vector<u32>& px, u32 x, u32 y, u32 w = W) { return px[y * w + x]; }

    // SDL copies the event, so a caller may change and reuse its own afterwards. A result of 1
    // means it was queued; 0 would mean that an event filter dropped it.
    static void push(const SDL_Event& ev) { ASSERT_EQ(SDL_PushEvent(const_cast<SDL_Event*>(&ev)), 1); }

    // The modifiers are just what the event claims. A test can send F4 with Alt held without ever
    // pressing Alt, which leaves the Alt key out of the key state.
    static SDL_Event keyEvent(bool down, SDL_Scancode sc, u16 mod = 0) {
        SDL_Event ev = {};
        ev.type = down ? SDL_KEYDOWN : SDL_KEYUP;
        ev.key.state = down ? SDL_PRESSED : SDL_RELEASED;
        ev.key.keysym.scancode = sc;
        ev.key.keysym.sym = SDL_GetKeyFromScancode(sc);
        ev.key.keysym.mod = mod;
        return ev;
    }

    // Opens a keyboard or mouse ready for reading, and the caller releases it. The data format and
    // cooperative level are set before Acquire, the order DirectInput asks for.
    static InputDevice* openDevice(InputDeviceKind kind) {
        InputSystem* sys = nullptr;
        EXPECT_EQ(inputCreate(hostInstance(), INPUT_VERSION, &sys), HR_OK);
        InputDevice* dev = nullptr;
        EXPECT_EQ(sys->CreateDevice(kind, &dev), HR_OK);
        // The input system is needed only to create the device, so its reference is dropped at
        // once.
        sys->Release();
        if (!dev) return nullptr;
        bool keyboard = kind == INPUT_SYSKEYBOARD;
        EXPECT_EQ(dev->SetDataFormat(keyboard ? INPUT_FORMAT_KEYBOARD : INPUT_FORMAT_MOUSE), HR_OK);
        u32 coop = keyboard ? INPUT_COOP_NONEXCLUSIVE | INPUT_COOP_FOREGROUND | INPUT_COOP_NOWINKEY
                            : INPUT_COOP_EXCLUSIVE | INPUT_COOP_FOREGROUND;
        EXPECT_EQ(dev->SetCooperativeLevel(appGetWindow(), coop), HR_OK);
        EXPECT_EQ(dev->Acquire(), HR_OK);
        return dev;
    }

    SdlTestBackend sdl_;
    GfxDevice* device_ = nullptr;
};

TEST_F(SdlWindow, ClearsWholeTargetRectanglesAndViewportsTopDown) {
    std::vector<u32> px = presentAndRead();
    EXPECT_EQ(at(px, 0, 0), 0xFF000000u) << "a new device shows black";
    EXPECT_EQ(at(px, W - 1, H - 1), 0xFF000000u);

    const u32 BLUE = 0xFF3366CCu, GREEN = 0xFF00FF00u, RED = 0xFFFF0000u;
    ASSERT_EQ(device_->Clear(0, nullptr, GFXCLEAR_TARGET | GFXCLEAR_ZBUFFER | GFXCLEAR_STENCIL, BLUE, 1.0f, 0), HR_OK);
    GfxRect rect = {10, 20, 30, 40};
    // Right and bottom are exclusive: the rectangle 10, 20, 30, 40 fills columns 10 to 29 and rows
    // 20 to 39. The probes check both sides of these edges.
    ASSERT_EQ(device_->Clear(1, &rect, GFXCLEAR_TARGET, GREEN, 1.0f, 0), HR_OK);
    px = presentAndRead();
    struct Probe { u32 x, y, colour; };
    const Probe rectProbes[] = {
        {0, 0, BLUE}, {W - 1, H - 1, BLUE}, {W - 1, 0, BLUE}, {0, H - 1, BLUE},
        {10, 20, GREEN}, {29, 39, GREEN}, {30, 39, BLUE}, {29, 40, BLUE}, {9, 20, BLUE}, {10, 19, BLUE},
    };
    for (const Probe& p : rectProbes) EXPECT_EQ(at(px, p.x, p.y), p.colour) << p.x << "," << p.y;

    // A clear without rectangles covers the viewport only.
    GfxViewport vp = {100, 200, 50, 60, 0.0f, 1.0f};
    ASSERT_EQ(device_->SetViewport(&vp), HR_OK);
    ASSERT_EQ(device_->Clear(0, nullptr, GFXCLEAR_TARGET, RED, 1.0f, 0), HR_OK);
    px = presentAndRead();
    const Probe vpProbes[] = {
        {100, 200, RED}, {149, 259, RED}, {150, 259, BLUE}, {149, 260, BLUE}, {99, 200, BLUE},
        {100, 199, BLUE}, {10, 20, GREEN},
    };
    for (const Probe& p : vpProbes) EXPECT_EQ(at(px, p.x, p.y), p.colour) << p.x << "," << p.y;
}

TEST_F(SdlWindow, DescribesTheAdapter) {
    GfxSystem* sys = appGetGfxSystem();
    bool has640 = false;
    GfxDisplayMode m;
    for (u32 i = 0; sys->EnumAdapterModes(0, GFXFMT_X8R8G8B8, i, &m) == HR_OK; ++i) {
        EXPECT_GT(m.width, 0u);
        EXPECT_GT(m.refreshRate, 0u);
        EXPECT_EQ(m.format, GFXFMT_X8R8G8B8);
        // Size and rate must come together in one mode, 640 x 480 at 60 Hz, which is what SetUp
        // asks for.
        has640 |= m.width == 640 && m.height == 480 && m.refreshRate == 60;
    }
    EXPECT_TRUE(has640);
    GfxCaps caps;
    ASSERT_EQ(device_->GetDeviceCaps(&caps), HR_OK);
    // The high word marks the kind of shader, 0xFFFE for vertex and 0xFFFF for pixel, and 0x0200
    // stands for version 2.0.
    EXPECT_EQ(caps.vertexShaderVersion, 0xFFFE0200u);
    EXPECT_EQ(caps.pixelShaderVersion, 0xFFFF0200u);
    // Conditional non-power-of-two textures: the game keeps its power-of-two depth buffer off.
    EXPECT_TRUE(caps.textureCaps & GFXPTEXTURECAPS_NONPOW2CONDITIONAL);
    EXPECT_FALSE(caps.textureCaps & GFXPTEXTURECAPS_POW2);
    EXPECT_FALSE(caps.caps2 & GFXCAPS2_CANCALIBRATEGAMMA);
    EXPECT_GE(caps.maxTextureWidth, 2048u);
    GfxAdapterIdentifier id;
    ASSERT_EQ(sys->GetAdapterIdentifier(0, 0, &id), HR_OK);
    EXPECT_STREQ(id.deviceName, "display0");
    EXPECT_NE(std::strstr(id.driver, "OpenGL"), nullptr) << id.driver;
    EXPECT_GT(std::strlen(id.description), 0u);
}

TEST_F(SdlWindow, OwnDepthSurfaceKeepsDrawingVisible) {
    const u32 RED = 0xFFFF0000u, BLUE = 0xFF0000FFu, WHITE = 0xFFFFFFFFu;
    ASSERT_EQ(device_->Clear(0, nullptr, GFXCLEAR_TARGET, RED, 1.0f, 0), HR_OK);
    GfxSurface* own = nullptr;
    // Larger than the 640 x 480 back buffer in both directions, so colour and depth have different
    // sizes while it is bound.
    ASSERT_EQ(device_->CreateDepthStencilSurface(1024, 512, GFXFMT_D24S8, 0, 0, true, &own), HR_OK);
    GfxSurface* old = nullptr;
    // The earlier surface is kept so that it can be bound again before the new one is released.
    ASSERT_EQ(device_->GetDepthStencilSurface(&old), HR_OK);
    ASSERT_EQ(device_->SetDepthStencilSurface(own), HR_OK);
    GfxRect rect = {100, 100, 200, 150};
    ASSERT_EQ(device_->Clear(1, &rect, GFXCLEAR_TARGET | GFXCLEAR_ZBUFFER | GFXCLEAR_STENCIL, BLUE, 0.5f, 1), HR_OK);
    std::vector<u32> px = presentAndRead();  // presented while the own surface is bound
    EXPECT_EQ(at(px, 0, 0), RED);
    EXPECT_EQ(at(px, 150, 120), BLUE);

    GfxRect more = {300, 300, 310, 310};
    // Drawn with the own surface bound but presented after the switch back. The white must still
    // show then, so changing the depth surface may not lose or replace the colour contents.
    ASSERT_EQ(device_->Clear(1, &more, GFXCLEAR_TARGET, WHITE, 1.0f, 0), HR_OK);
    ASSERT_EQ(device_->SetDepthStencilSurface(old), HR_OK);
    old->Release();
    own->Release();
    px = presentAndRead();
    EXPECT_EQ(at(px, 0, 0), RED);
    EXPECT_EQ(at(px, 150, 120), BLUE);
    EXPECT_EQ(at(px, 305, 305), WHITE);
    EXPECT_EQ(at(px, 310, 310), RED);
}

TEST_F(SdlWindow, ModeChangeResizesTheBackBuffer) {
    ASSERT_EQ(appChangeDisplayMode(800, 600, 60), HR_OK);
    drain();
    const u32 TEAL = 0xFF008080u;
    ASSERT_EQ(device_->Clear(0, nullptr, GFXCLEAR_TARGET, TEAL, 1.0f, 0), HR_OK);
    // All four corners are probed, so a back buffer or viewport left at 640 x 480 would show up at
    // the far edges.
    std::vector<u32> px = presentAndRead(800, 600);
    EXPECT_EQ(at(px, 0, 0, 800), TEAL);
    EXPECT_EQ(at(px, 799, 0, 800), TEAL);
    EXPECT_EQ(at(px, 0, 599, 800), TEAL);
    EXPECT_EQ(at(px, 799, 599, 800), TEAL);
    std::vector<u32> old(W * H);
    // Reading with a size other than the current one must be refused.
    EXPECT_FALSE(device_->readBackBuffer(old.data(), W, H)) << "the old size is gone";
}

TEST_F(SdlWindow, ScreenshotAtShutdownHoldsTheLastFrame) {
    ASSERT_EQ(device_->Clear(0, nullptr, GFXCLEAR_TARGET, 0xFF102030u, 1.0f, 0), HR_OK);
    ASSERT_EQ(device_->Present(), HR_OK);
    // The file is expected once shutdown is done, so the test shuts down itself instead of leaving
    // that to TearDown.
    appShutdown();
    const std::string& shot = sdl_.screenshotPath();
    std::FILE* f = std::fopen(shot.c_str(), "rb");
    ASSERT_NE(f, nullptr) << shot;
    char header[32] = {};
    // The header is 3 + 8 + 4 = 15 bytes long. The array is larger and zeroed, so the text is
    // terminated for the comparison.
    ASSERT_EQ(std::fread(header, 1, 15, f), 15u);
    EXPECT_STREQ(header, "P6\n640 480\n255\n");
    u8 rgb[3] = {};
    // The first pixel follows the header directly as red, green, blue, with the alpha of the clear
    // colour dropped.
    ASSERT_EQ(std::fread(rgb, 1, 3, f), 3u);
    std::fclose(f);
    EXPECT_EQ(rgb[0], 0x10);
    EXPECT_EQ(rgb[1], 0x20);
    EXPECT_EQ(rgb[2], 0x30);
}

TEST_F(SdlWindow, KeysReachHooksAndTheInputState) {
    InputDevice* keyboard = openDevice(INPUT_SYSKEYBOARD);
    ASSERT_NE(keyboard, nullptr);
    // Installed before the first key, so the count of recorded keys can be checked after every
    // step.
    ASSERT_NE(hostSetWindowsHook(WH_KEYBOARD_LL, recordingHook, hostInstance(), 0), nullptr);
    u8 keys[256];

    push(keyEvent(true, SDL_SCANCODE_UP));
    drain();
    ASSERT_EQ(keyboard->GetDeviceState(256, keys), HR_OK);
    // The state has one byte per key code, and 0xC8 is the up arrow. 0x80 marks a key as held and
    // 0 as released.
    EXPECT_EQ(keys[0xC8], 0x80);
    ASSERT_EQ(g_seenKeys.size(), 1u);
    EXPECT_EQ(g_seenKeys[0].message, WM_KEYDOWN);
    EXPECT_EQ(g_seenKeys[0].ev.vkCode, 0x26u);
    EXPECT_EQ(g_seenKeys[0].ev.flags, 0u);

    push(keyEvent(false, SDL_SCANCODE_UP));
    drain();
    ASSERT_EQ(keyboard->GetDeviceState(256, keys), HR_OK);
    EXPECT_EQ(keys[0xC8], 0);
    ASSERT_EQ(g_seenKeys.size(), 2u);
    EXPECT_EQ(g_seenKeys[1].message, WM_KEYUP);

    // Alt+F4 is swallowed by the hook and never reaches the key state.
    push(keyEvent(true, SDL_SCANCODE_F4, KMOD_LALT));
    drain();
    ASSERT_EQ(keyboard->GetDeviceState(256, keys), HR_OK);
    EXPECT_EQ(keys[KEY_F4], 0);
    ASSERT_EQ(g_seenKeys.size(), 3u);
    EXPECT_EQ(g_seenKeys[2].message, WM_SYSKEYDOWN);
    EXPECT_EQ(g_seenKeys[2].ev.vkCode, VK_F4);
    EXPECT_EQ(g_seenKeys[2].ev.flags, LLKHF_ALTDOWN);

    // The same key without Alt passes the hook, which shows that the combination was blocked and
    // not F4 itself.
    push(keyEvent(true, SDL_SCANCODE_F4));
    push(keyEvent(true, SDL_SCANCODE_RALT, KMOD_RALT));
    drain();
    ASSERT_EQ(keyboard->GetDeviceState(256, keys), HR_OK);
    EXPECT_EQ(keys[KEY_F4], 0x80);
    EXPECT_EQ(keys[KEY_RMENU], 0x80);
    keyboard->Release();
}

TEST_F(SdlWindow, TextAndEditingKeysArriveAsCharacters) {
    SDL_Event text = {};
    text.type = SDL_TEXTINPUT;
    std::snprintf(text.text.text, sizeof text.text.text, "a\xC3\xA9\xE2\x82\xAC");  // a, e-acute, euro
    push(text);
    // SDL sends no text event for Backspace and Return, so their characters 8 and 13 have to be
    // made from the key presses.
    push(keyEvent(true, SDL_SCANCODE_BACKSPACE));
    push(keyEvent(true, SDL_SCANCODE_RETURN));
    push(keyEvent(true, SDL_SCANCODE_A));  // a key alone types nothing: its text comes apart
    std::vector<u64> chars;
    for (const HostMsg& m : drain()) {
        if (m.message != WM_CHAR) continue;
        EXPECT_EQ(m.window, appGetWindow());
        chars.push_back(m.wParam);
    }
    // The e-acute arrives as its code point 0xE9 and not as its two UTF-8 bytes. The euro sign,
    // 0x20AC, is expected to give no character.
    EXPECT_EQ(chars, (std::vector<u64>{'a', 0xE9, 8, 13}));
}

TEST_F(SdlWindow, MouseMotionWheelAndButtons) {
    InputDevice* mouse = openDevice(INPUT_SYSMOUSE);
    ASSERT_NE(mouse, nullptr);
    InputMouseState st;
    // Movement is relative, and reading the state starts the count afresh. Without this read,
    // earlier motion would add to the values checked below.
    ASSERT_EQ(mouse->GetDeviceState(sizeof st, &st), HR_OK);  // drop what came before

    SDL_Event motion = {};
    motion.type = SDL_MOUSEMOTION;
    motion.motion.xrel = 5;
    motion.motion.yrel = -3;
    push(motion);
    SDL_Event wheel = {};
    wheel.type = SDL_MOUSEWHEEL;
    wheel.wheel.y = 2;
    push(wheel);
    SDL_Event button = {};
    button.type = SDL_MOUSEBUTTONDOWN;
    button.button.button = SDL_BUTTON_RIGHT;
    button.button.state = SDL_PRESSED;
    push(button);
    button.button.button = SDL_BUTTON_X1;
    push(button);
    drain();
    ASSERT_EQ(mouse->GetDeviceState(sizeof st, &st), HR_OK);
    EXPECT_EQ(st.x, 5);
    EXPECT_EQ(st.y, -3);
    // Two wheel steps at 120 units each.
    EXPECT_EQ(st.z, 240);
    EXPECT_EQ(st.buttons[0], 0);
    // The button order differs from SDL's, where right is 3 and the first extra button 4: here
    // right is index 1 and the extra button index 3. The left button at index 0 was never pressed.
    EXPECT_EQ(st.buttons[1], 0x80);
    EXPECT_EQ(st.buttons[3], 0x80);
    mouse->Release();
}

TEST_F(SdlWindow, WindowEventsBecomeMessages) {
    const u8 kinds[] = {SDL_WINDOWEVENT_FOCUS_LOST, SDL_WINDOWEVENT_FOCUS_GAINED, SDL_WINDOWEVENT_EXPOSED,
                        SDL_WINDOWEVENT_CLOSE};
    for (u8 k : kinds) {
        SDL_Event ev = {};
        ev.type = SDL_WINDOWEVENT;
        ev.window.event = k;
        push(ev);
    }
    SDL_Event quit = {};
    quit.type = SDL_QUIT;
    push(quit);
    // The real window may add events of its own; ours come in order among them.
    struct Want { u32 message; u64 wParam; };
    // WM_CLOSE stands here twice, once for the window's close event and once for SDL_QUIT, which
    // arrives as a request to close.
    const Want want[] = {{WM_ACTIVATEAPP, 0}, {WM_ACTIVATEAPP, 1}, {WM_PAINT, 0}, {WM_CLOSE, 0}, {WM_CLOSE, 0}};
    size_t next = 0;
    for (const HostMsg& m : drain()) {
        EXPECT_EQ(m.window, appGetWindow());
        // Moves on only when the next wanted message turns up, so others in between are passed
        // over while the order still counts. The bound is tested first, as next ends up one past
        // the last entry.
        if (next < std::size(want) && m.message == want[next].message && m.wParam == want[next].wParam) ++next;
    }
    EXPECT_EQ(next, std::size(want));
}

}  // namespace
