/*
 * Runs the app framework through its start-up, frames, mode changes, pauses, messages and shutdown
 * on a null output, and checks what comes out. The registered callbacks append to file-level
 * vectors, and the tests compare those with the expected sequence or times. The fixture empties
 * the vectors before each test, because they outlive the fixture object. Most tests go through
 * start(), which registers the callbacks before the device exists, then feed messages or call for
 * frames by hand. Settings that act on start-up, such as environment variables, a test clock or a
 * replaced adapter, are put in place before start().
 */
#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "host_fixture.h"

namespace {

std::vector<std::string> g_log;
std::vector<f64> g_times;
std::vector<f32> g_elapsed;
u32 g_clearColour = 0;
// One-shot request: the next frame changes the display mode from inside the render callback and
// clears this.
bool g_changeInFrame = false;
HResult g_changeResult = HR_OK;
// Copy of g_log taken inside the frame, right after the mode change returned.
std::vector<std::string> g_logAfterChange;

HResult onCreated(GfxDevice* dev, const GfxSurfaceDesc* bb, void* user) {
    // The pointer handed over at registration has to come back unchanged. EXPECT is used because
    // ASSERT needs a function returning void.
    EXPECT_EQ(user, &g_log);
    EXPECT_NE(dev, nullptr);
    g_log.push_back("created " + std::to_string(bb->width) + "x" + std::to_string(bb->height));
    return HR_OK;
}
HResult onReset(GfxDevice*, const GfxSurfaceDesc* bb, void*) {
    g_log.push_back("reset " + std::to_string(bb->width) + "x" + std::to_string(bb->height));
    return HR_OK;
}
void onLost(void*) { g_log.push_back("lost"); }
void onDestroyed(void*) { g_log.push_back("destroyed"); }
void onFrame(GfxDevice* dev, f64 time, f32 elapsed, void*) {
    g_log.push_back("frame");
    // Pushed once per "frame" entry, so index i in g_times and g_elapsed belongs to the i-th frame
    // drawn in the test.
    g_times.push_back(time);
    g_elapsed.push_back(elapsed);
    if (dev->BeginScene() == HR_OK) {
        dev->Clear(0, nullptr, GFXCLEAR_TARGET | GFXCLEAR_ZBUFFER, g_clearColour, 1.0f, 0);
        dev->EndScene();
    }
    if (g_changeInFrame) {
        // Cleared before the change, so later frames do not ask for it again.
        g_changeInFrame = false;
        g_changeResult = appChangeDisplayMode(1024, 768, 75);
        // Copying here, not after the frame, tells a change completed within the call from one put
        // off until the callback has returned.
        g_logAfterChange = g_log;
    }
}
std::vector<u32> g_msgs;
i64 onMsg(HostWindow*, u32 message, u64, i64, bool* noFurther, void*) {
    g_msgs.push_back(message);
    // Characters are claimed by the game. Other messages return 0 with noFurther untouched, so the
    // framework goes on to handle them; WM_CLOSE needs this to destroy the window.
    if (message == WM_CHAR) {
        *noFurther = true;
        return 1;
    }
    return 0;
}

class AppTest : public HostTest {
protected:
    void SetUp() override {
        HostTest::SetUp();
        g_log.clear();
        g_times.clear();
        g_elapsed.clear();
        g_msgs.clear();
        g_clearColour = 0xFF000000;
        g_changeInFrame = false;
        g_logAfterChange.clear();
    }

    // The start-up sequence of the game's entry.
    void start(u32 width = 640, u32 height = 480, u32 hz = 60) {
        // start() must stay void, since a failing ASSERT leaves it with a plain return.
        ASSERT_EQ(appInit(false, false, false), HR_OK);
        // Creating the device already calls created and reset, so registering any later would lose
        // those two log entries.
        appSetCallbackDeviceCreated(onCreated, &g_log);
        appSetCallbackDeviceReset(onReset);
        appSetCallbackDeviceLost(onLost);
        appSetCallbackDeviceDestroyed(onDestroyed);
        appSetCallbackFrameRender(onFrame);
        appSetCallbackMsgProc(onMsg);
        ASSERT_EQ(appCreateWindow("Orvane", hostInstance(), nullptr, nullptr, -1, -1), HR_OK);
        AppDeviceSettings want = wanted(width, height, hz);
        AppMatchOptions match = gameMatch();
        AppDeviceSettings found;
        // The device is made from the matched settings, not the wished ones: a wish for 1000x700
        // at 75 Hz becomes 1024x768 at 75 Hz.
        ASSERT_EQ(appFindValidDeviceSettings(&found, &want, &match), HR_OK);
        ASSERT_EQ(appCreateDeviceFromSettings(&found, true), HR_OK);
    }

    static AppDeviceSettings wanted(u32 width, u32 height, u32 hz) {
        // Fields not set below stay zero, among them adapterFormat, which the search fills in.
        AppDeviceSettings s = {};
        s.behaviorFlags = GFX_CREATE_MIXED_VERTEXPROCESSING;
        s.pp.backBufferWidth = width;
        s.pp.backBufferHeight = height;
        s.pp.backBufferFormat = GFXFMT_A8R8G8B8;
        s.pp.windowed = 0;
        s.pp.fullScreenRefreshRate = hz;
        return s;
    }
    static AppMatchOptions gameMatch() {
        AppMatchOptions m = {};
        // Size is the one property allowed to drift. A preserved refresh rate still gives way when
        // the adapter lacks it: 640x480 at 100 Hz yields 85 Hz.
        m.windowed = APP_MT_PRESERVE_INPUT;
        m.vertexProcessing = APP_MT_PRESERVE_INPUT;
        m.backBufferFormat = APP_MT_PRESERVE_INPUT;
        m.refreshRate = APP_MT_PRESERVE_INPUT;
        m.resolution = APP_MT_CLOSEST_TO_INPUT;
        return m;
    }

    // The game's message loop, bounded.
    u32 runLoop(u32 maxTurns, HostMsg* quit) {
        // Each turn handles one message or, with the queue empty, draws one frame. Returning less
        // than maxTurns means WM_QUIT arrived; otherwise *quit is left as the caller set it.
        for (u32 turn = 0; turn < maxTurns; ++turn) {
            HostMsg m;
            if (hostPeekMessage(&m, true)) {
                if (m.message == WM_QUIT) {
                    *quit = m;
                    return turn;
                }
                // Translating comes before dispatch and turns a key press into its WM_CHAR.
                hostTranslateMessage(&m);
                hostDispatchMessage(&m);
            } else {
                appRender3DEnvironment();
            }
        }
        return maxTurns;
    }
};

using Log = std::vector<std::string>;

TEST_F(AppTest, CallbackOrderAcrossCreateModeChangeAndShutdown) {
    start();
    EXPECT_EQ(g_log, (Log{"created 640x480", "reset 640x480"}));
    const AppDeviceSettings* s = appGetDeviceSettings();
    EXPECT_STREQ(appDeviceSettingsText(s), "HAL (mixed vp): 640x480 A8R8G8B8 60Hz full screen");
    EXPECT_NE(s->behaviorFlags & GFX_CREATE_MIXED_VERTEXPROCESSING, 0u);

    // Drops the calls made by start-up, so the counts below belong to the mode change alone.
    nullOutputClearCalls();
    ASSERT_EQ(appChangeDisplayMode(800, 600, 75), HR_OK);
    EXPECT_EQ(g_log, (Log{"created 640x480", "reset 640x480", "lost", "reset 800x600"}));
    EXPECT_EQ(appGetDeviceSettings()->pp.fullScreenRefreshRate, 75u);
    // Guards back() below. The window mode being the last call also shows that the resize came
    // before it.
    ASSERT_GE(nullOutputCalls().size(), 2u);
    EXPECT_EQ(nullOutputCount(NULLCALL_RESIZE), 1u);
    const NullCall& mode = nullOutputCalls().back();
    EXPECT_EQ(mode.kind, NULLCALL_SET_WINDOW_MODE);
    EXPECT_EQ(mode.a, 800);
    EXPECT_EQ(mode.b, 600);
    EXPECT_EQ(mode.c, 1);

    // A mode the adapter lacks changes nothing; the same mode again costs no reset.
    EXPECT_EQ(appChangeDisplayMode(1000, 700, 60), HR_GFX_NOTAVAILABLE);
    // 800x600 exists, but not at 100 Hz. A mode change needs an exact match, unlike the
    // closest-size search at start-up.
    EXPECT_EQ(appChangeDisplayMode(800, 600, 100), HR_GFX_NOTAVAILABLE);
    EXPECT_EQ(appChangeDisplayMode(800, 600, 75), HR_OK);
    EXPECT_EQ(g_log.size(), 4u);
    EXPECT_EQ(appGetDeviceSettings()->pp.backBufferWidth, 800u);

    appShutdown();
    // Shutdown reports the device lost before destroyed, the same release step a mode change goes
    // through.
    EXPECT_EQ(g_log, (Log{"created 640x480", "reset 640x480", "lost", "reset 800x600", "lost", "destroyed"}));
    EXPECT_EQ(appGetDevice(), nullptr);
    EXPECT_FALSE(nullWindowOpen());
    EXPECT_FALSE(nullOutputActive());
    appShutdown();  // twice is harmless
    EXPECT_EQ(g_log.size(), 6u);
}

// Shutdown has to cope with start-up stopping early: first with no window, then with a window but
// no device.
TEST_F(AppTest, ShutdownWithNothingCreated) {
    appShutdown();
    EXPECT_EQ(appGetWindow(), nullptr);
    ASSERT_EQ(appCreateWindow("Orvane", nullptr, nullptr, nullptr, 0, 0), HR_OK);
    appShutdown();  // a window but no device: no device callbacks
    EXPECT_TRUE(g_log.empty());
    EXPECT_FALSE(nullWindowOpen());
}

TEST_F(AppTest, ModeChangeInsideFrameRunsLostAndResetBeforeReturning) {
    start();
    g_changeInFrame = true;
    appRender3DEnvironment();
    EXPECT_EQ(g_changeResult, HR_OK);
    EXPECT_EQ(g_logAfterChange, (Log{"created 640x480", "reset 640x480", "frame", "lost", "reset 1024x768"}));
    EXPECT_EQ(appGetDevice()->presentParameters().backBufferWidth, 1024u);
    // The frame that changed the mode is still presented, once.
    EXPECT_EQ(appGetDevice()->presentCount(), 1u);
}

TEST_F(AppTest, PausedRenderingDrawsNothing) {
    start();
    // The first argument stops time, the second stops rendering.
    appPause(true, true);
    EXPECT_TRUE(appIsRenderingPaused());
    EXPECT_TRUE(appIsTimePaused());
    nullOutputClearCalls();
    appRender3DEnvironment();
    appRender3DEnvironment();
    EXPECT_EQ(appFrameCount(), 0u);
    EXPECT_EQ(appGetDevice()->presentCount(), 0u);
    EXPECT_EQ(appGetDevice()->sceneCount(), 0u);
    EXPECT_TRUE(nullOutputCalls().empty());
    // Still just created and reset: the render callback was not reached.
    EXPECT_EQ(g_log.size(), 2u);

    appPause(false, false);
    appRender3DEnvironment();
    // One, not three: the two paused calls were neither counted nor saved up.
    EXPECT_EQ(appFrameCount(), 1u);
    EXPECT_EQ(nullOutputCount(NULLCALL_PRESENT), 1u);
}

TEST_F(AppTest, FrameTimeFromCounterStopsWhilePaused) {
    start();
    appRender3DEnvironment();
    hostSleep(20);
    appRender3DEnvironment();
    // Frames still reach the callback here, so this test logs four: first, after 20 ms, paused,
    // and after unpausing.
    appPause(true, false);  // time stops, frames go on
    hostSleep(20);
    i64 beforePausedFrame = 0, afterLastFrame = 0;
    // Read before the paused frame, so that the span to the second reading is an upper bound for
    // the last step.
    hostQueryPerformanceCounter(&beforePausedFrame);
    appRender3DEnvironment();
    appPause(false, false);
    hostSleep(5);
    appRender3DEnvironment();
    hostQueryPerformanceCounter(&afterLastFrame);
    ASSERT_EQ(g_times.size(), 4u);
    EXPECT_EQ(g_times[0], 0.0);
    EXPECT_EQ(g_elapsed[0], 0.0f);
    // Slightly under the 20 ms slept, to leave room for timer granularity.
    EXPECT_GE(g_elapsed[1], 0.018f);
    EXPECT_NEAR(g_times[1], g_elapsed[1], 1e-6);
    EXPECT_EQ(g_elapsed[2], 0.0f);
    EXPECT_EQ(g_times[2], g_times[1]);
    // Unpausing does not hand over the paused time: the last step counts from the paused
    // frame, so it fits between the readings taken around the last two frames.
    EXPECT_GE(g_elapsed[3], 0.004f);
    i64 freq = 1;
    hostQueryPerformanceFrequency(&freq);
    // Ticks over frequency give seconds. Handing over the paused 20 ms as well would push the step
    // beyond this span.
    EXPECT_LE(g_elapsed[3], static_cast<f64>(afterLastFrame - beforePausedFrame) / static_cast<f64>(freq) + 1e-6);
    EXPECT_NEAR(g_times[3], g_times[2] + g_elapsed[3], 1e-6);
}

// Paused rendering keeps the framework's time still: the first frame after it gets the time
// since the last paused call, not the whole inactive time.
TEST_F(AppTest, PausedRenderingKeepsTheTimeStill) {
    // A clock set by hand gives exact steps without sleeping; the host passes the struct back
    // through the user pointer.
    struct FixedClock {
        u64 ns = 0;
        static u64 read(HostClockRead, void* user) { return static_cast<FixedClock*>(user)->ns; }
    } clock;
    constexpr u64 MS = 1000000;
    // Installed before start(), so start-up reads 0 instead of the real time.
    hostSetTestClock(FixedClock::read, &clock);
    start();
    clock.ns = 1000 * MS;
    appRender3DEnvironment();
    clock.ns = 1016 * MS;
    appRender3DEnvironment();
    appPause(true, true);
    // Paused calls draw nothing but move the reference point: the next step is 9026 - 9010 = 16
    // ms, not 9026 - 1016 = 8010 ms.
    clock.ns = 9000 * MS;
    appRender3DEnvironment();
    clock.ns = 9010 * MS;
    appRender3DEnvironment();
    appPause(false, false);
    clock.ns = 9026 * MS;
    appRender3DEnvironment();
    // Removed before the assertions, because a failing ASSERT returns at once and the host would
    // keep a pointer to a dead local.
    hostSetTestClock(nullptr, nullptr);
    ASSERT_EQ(g_elapsed.size(), 3u);
    EXPECT_NEAR(g_elapsed[1], 0.016f, 1e-6f);
    EXPECT_NEAR(g_elapsed[2], 0.016f, 1e-6f);
    // 0 + 16 + 16 ms: the first frame counts as time zero although the clock stood at 1000 ms.
    EXPECT_NEAR(g_times[2], 0.032, 1e-9);
}

TEST_F(AppTest, QuitAfterFrames) {
    setenv("ORVANE_QUIT_AFTER_FRAMES", "3", 1);
    start();
    HostMsg quit = {};
    // Fewer than 100 turns proves that the loop ended by WM_QUIT and not by its bound.
    EXPECT_LT(runLoop(100, &quit), 100u);
    EXPECT_EQ(quit.message, WM_QUIT);
    EXPECT_EQ(quit.wParam, 0u);
    EXPECT_EQ(appFrameCount(), 3u);
    EXPECT_EQ(appGetDevice()->presentCount(), 3u);
}

TEST_F(AppTest, WindowProcedureAsksTheGameFirst) {
    start();
    HostWindow* w = appGetWindow();
    ASSERT_NE(w, nullptr);
    hostPostMessage(w, WM_KEYDOWN, 'Q', 0);
    hostPostMessage(w, WM_ACTIVATEAPP, 0, 0);
    hostPostMessage(w, WM_CLOSE, 0, 0);
    HostMsg quit = {};
    // Ten turns are ample: key, character, activation, close and quit take one each.
    runLoop(10, &quit);
    EXPECT_EQ(quit.message, WM_QUIT);
    // The key's character comes straight after the key; closing destroys the window.
    EXPECT_EQ(g_msgs, (std::vector<u32>{WM_KEYDOWN, WM_CHAR, WM_ACTIVATEAPP, WM_CLOSE, WM_DESTROY}));
    EXPECT_EQ(hostMainWindow(), nullptr);
}

TEST_F(AppTest, FindValidDeviceSettings) {
    // The size and rate asked for, then those expected.
    struct Case { u32 w, h, hz; u32 ew, eh, ehz; };
    const Case cases[] = {
        {640, 480, 60, 640, 480, 60},
        {1000, 700, 75, 1024, 768, 75},   // closest size at the preserved rate
        {1600, 1200, 85, 1280, 1024, 85},
        {640, 480, 100, 640, 480, 85},    // no such rate: the closest one
        {320, 200, 0, 640, 480, 85},      // any rate: the highest
    };
    for (const Case& c : cases) {
        AppDeviceSettings want = wanted(c.w, c.h, c.hz), out;
        AppMatchOptions m = gameMatch();
        ASSERT_EQ(appFindValidDeviceSettings(&out, &want, &m), HR_OK);
        EXPECT_EQ(out.pp.backBufferWidth, c.ew) << c.w << "x" << c.h << "@" << c.hz;
        EXPECT_EQ(out.pp.backBufferHeight, c.eh) << c.w << "x" << c.h << "@" << c.hz;
        EXPECT_EQ(out.pp.fullScreenRefreshRate, c.ehz) << c.w << "x" << c.h << "@" << c.hz;
        EXPECT_EQ(out.pp.backBufferFormat, GFXFMT_A8R8G8B8);
        // The wish left this zero. The display format has no alpha, while the back buffer keeps
        // its own.
        EXPECT_EQ(out.adapterFormat, GFXFMT_X8R8G8B8);
        EXPECT_EQ(out.pp.windowed, 0u);
        EXPECT_EQ(out.behaviorFlags, GFX_CREATE_MIXED_VERTEXPROCESSING);
    }
    AppDeviceSettings want = wanted(800, 600, 60), out;
    want.pp.windowed = 1;
    AppMatchOptions m = gameMatch();
    ASSERT_EQ(appFindValidDeviceSettings(&out, &want, &m), HR_OK);
    EXPECT_EQ(out.pp.windowed, 1u);
    EXPECT_EQ(out.pp.backBufferWidth, 800u);
    // A windowed device takes the desktop's rate, so the 60 asked for comes back as 0.
    EXPECT_EQ(out.pp.fullScreenRefreshRate, 0u);
    EXPECT_STREQ(appDeviceSettingsText(&out), "HAL (mixed vp): 800x600 A8R8G8B8 windowed");
}

TEST_F(AppTest, TestsCanOfferTheirOwnAdapter) {
    const GfxDisplayMode modes[] = {{800, 600, 75, GFXFMT_X8R8G8B8}, {800, 600, 100, GFXFMT_X8R8G8B8},
                                    {1024, 768, 75, GFXFMT_X8R8G8B8}};
    // Replaced before start(), whose search picks from this list. The count must match the array.
    appGetGfxSystem()->setModes(modes, 3);
    GfxCaps caps = appGetGfxSystem()->caps();
    caps.textureCaps &= ~GFXPTEXTURECAPS_NONPOW2CONDITIONAL;
    appGetGfxSystem()->setCaps(caps);
    start(640, 480, 60);
    // 640x480 is not offered, so the closest size wins; of its rates, 75 is 15 away from 60 and
    // 100 is 40 away.
    EXPECT_EQ(appGetDeviceSettings()->pp.backBufferWidth, 800u);
    EXPECT_EQ(appGetDeviceSettings()->pp.fullScreenRefreshRate, 75u);
    GfxCaps dc;
    appGetDevice()->GetDeviceCaps(&dc);
    EXPECT_EQ(dc.textureCaps & GFXPTEXTURECAPS_NONPOW2CONDITIONAL, 0u);
    // Refused although the backend's own adapter has this mode, so changes are checked against the
    // replaced list too.
    EXPECT_EQ(appChangeDisplayMode(640, 480, 60), HR_GFX_NOTAVAILABLE);
    appShutdown();
    // The next start sees the backend's own adapter again.
    EXPECT_EQ(appGetGfxSystem()->GetAdapterModeCount(0, GFXFMT_X8R8G8B8), 12u);
}

// Body of the death test, run in the child process. It is a free function, so it fills in the
// settings itself instead of using the fixture's protected helpers.
void createWithoutOutput() {
    nullFailNextOutput();
    AppDeviceSettings want = {}, out;
    want.behaviorFlags = GFX_CREATE_MIXED_VERTEXPROCESSING;
    want.pp.backBufferWidth = 640;
    want.pp.backBufferHeight = 480;
    want.pp.backBufferFormat = GFXFMT_A8R8G8B8;
    want.pp.fullScreenRefreshRate = 60;
    AppMatchOptions m = {};
    appFindValidDeviceSettings(&out, &want, &m);
    appCreateDeviceFromSettings(&out, true);
}

TEST_F(AppTest, DeviceThatCannotBeMadeIsFatal) {
    // Threadsafe style starts the test binary afresh for the child instead of continuing from a
    // bare fork.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    // Passes only if the process exits with code 1 and the message is on stderr; returning an
    // error code would fail.
    EXPECT_EXIT(createWithoutOutput(), ::testing::ExitedWithCode(1), "cannot create the graphics device");
}

std::vector<u8> readFile(const std::string& path) {
    std::vector<u8> bytes;
    std::FILE* f = std::fopen(path.c_str(), "rb");
    // An unreadable file gives an empty vector, which the size assertions of the caller then
    // catch.
    if (!f) return bytes;
    u8 buf[4096];
    size_t n;
    while ((n = std::fread(buf, 1, sizeof buf, f)) > 0) bytes.insert(bytes.end(), buf, buf + n);
    std::fclose(f);
    return bytes;
}

TEST_F(AppTest, ScreenshotOfTheLastPresentedFrame) {
    // The process id keeps test runs going on at the same time out of each other's directory.
    std::string dir = (std::filesystem::temp_directory_path() / ("orvane_shot_" + std::to_string(getpid()))).string();
    std::filesystem::create_directories(dir);
    std::string ppm = dir + "/shot.ppm";
    setenv("ORVANE_SCREENSHOT", ppm.c_str(), 1);
    start();
    // Alpha, red, green, blue from the top byte down. Three different channel values make a
    // swapped order show up.
    g_clearColour = 0xFF336699;
    appRender3DEnvironment();
    appShutdown();

    std::vector<u8> bytes = readFile(ppm);
    const std::string header = "P6\n640 480\n255\n";
    // The header is 15 bytes and each pixel three, without alpha: 15 + 921600 = 921615.
    ASSERT_EQ(bytes.size(), header.size() + 640u * 480u * 3u);
    EXPECT_EQ(std::string(bytes.begin(), bytes.begin() + header.size()), header);
    // First pixel, the one at column 320 of row 240, and the last.
    for (size_t i : {size_t{0}, size_t{640 * 240 + 320}, size_t{640 * 480 - 1}}) {
        const u8* px = bytes.data() + header.size() + i * 3;
        EXPECT_EQ(px[0], 0x33);
        EXPECT_EQ(px[1], 0x66);
        EXPECT_EQ(px[2], 0x99);
    }

    std::string png = dir + "/shot.png";
    setenv("ORVANE_SCREENSHOT", png.c_str(), 1);
    start();
    appRender3DEnvironment();
    appShutdown();
    bytes = readFile(png);
    // Keeps memcmp within the data; the eight bytes are the PNG signature.
    ASSERT_GE(bytes.size(), 8u);
    EXPECT_EQ(std::memcmp(bytes.data(), "\x89PNG\r\n\x1a\n", 8), 0);

    // Nothing presented: no file.
    std::string none = dir + "/none.ppm";
    setenv("ORVANE_SCREENSHOT", none.c_str(), 1);
    start();
    appShutdown();
    EXPECT_FALSE(std::filesystem::exists(none));
    std::filesystem::remove_all(dir);
}

}  // namespace
