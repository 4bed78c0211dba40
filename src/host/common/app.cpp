// The application framework over whichever backend hostInit chose: the window and its
// procedure, device settings, device creation and reset, the six callbacks, pausing,
// one frame per idle turn, and shutdown.
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "host/app.h"
#include "host/common/backend.h"
#include "host/common/host_internal.h"
#include "host/common/play_script.h"

namespace {

// Each callback is kept with an opaque user pointer, which is handed back as the last argument of
// every call. A null function is skipped: a missing created or reset callback counts as success,
// and a missing message callback leaves the message to the default procedure.
struct AppCallbacks {
    AppDeviceCreatedFn created = nullptr;
    void* createdUser = nullptr;
    AppDeviceResetFn reset = nullptr;
    void* resetUser = nullptr;
    AppDeviceLostFn lost = nullptr;
    void* lostUser = nullptr;
    AppDeviceDestroyedFn destroyed = nullptr;
    void* destroyedUser = nullptr;
    AppFrameRenderFn frame = nullptr;
    void* frameUser = nullptr;
    AppMsgProcFn msg = nullptr;
    void* msgUser = nullptr;
};

// The framework's whole state sits in one object, so appShutdown can return to the start by
// assigning a fresh one. The output and the device are owned here, and the device is built on the
// output, so it has to be deleted first.
struct AppState {
    AppCallbacks cb;
    HostWindow* window = nullptr;
    GfxSystem system;
    bool systemDescribed = false;
    // These are the settings in force, not the ones asked for: they are stored before the created
    // and reset callbacks run, because the surface description given to those callbacks is built
    // from them.
    AppDeviceSettings settings = {};
    GfxOutput* output = nullptr;
    GfxDevice* device = nullptr;
    bool createdCalled = false;  // the created callback succeeded: destroyed is owed
    bool resetCalled = false;    // the reset callback succeeded: lost is owed
    bool timePaused = false;
    bool renderingPaused = false;
    // False until the first frame drawn after a device is created; that frame has no earlier one
    // to measure from.
    bool clockStarted = false;
    // The counter reading of the last frame or the last paused turn, in ticks.
    i64 lastCount = 0;
    // Seconds summed over the frames drawn while time was not paused.
    f64 time = 0.0;
    u32 frames = 0;
    // Keeps the frame limit in appRender3DEnvironment from posting a second quit message on later
    // frames.
    bool quitPosted = false;
};

AppState g_app;

constexpr u32 APP_DEFAULT_WIDTH = 640;
constexpr u32 APP_DEFAULT_HEIGHT = 480;
constexpr u32 APP_SWAP_DISCARD = 1;

const char* appFormatName(GfxFormat f) {
    switch (f) {
    case GFXFMT_A8R8G8B8: return "A8R8G8B8";
    case GFXFMT_X8R8G8B8: return "X8R8G8B8";
    case GFXFMT_R5G6B5: return "R5G6B5";
    case GFXFMT_X1R5G5B5: return "X1R5G5B5";
    case GFXFMT_A1R5G5B5: return "A1R5G5B5";
    case GFXFMT_A4R4G4B4: return "A4R4G4B4";
    default: return "UNKNOWN";
    }
}

// The display format a back-buffer format is shown in.
GfxFormat appAdapterFormatFor(GfxFormat backBuffer) {
    switch (backBuffer) {
    // The alpha channel is dropped, since the display shows only colour: A8R8G8B8 is shown in
    // X8R8G8B8.
    case GFXFMT_A8R8G8B8: case GFXFMT_X8R8G8B8: return GFXFMT_X8R8G8B8;
    case GFXFMT_A1R5G5B5: case GFXFMT_X1R5G5B5: return GFXFMT_X1R5G5B5;
    case GFXFMT_R5G6B5: return GFXFMT_R5G6B5;
    // A4R4G4B4 ends up here too. It has a name above but no display format, so
    // appFindValidDeviceSettings does not accept it as a back buffer.
    default: return GFXFMT_UNKNOWN;
    }
}

GfxSurfaceDesc appBackBufferDesc() {
    GfxSurfaceDesc d = {};
    d.format = g_app.settings.pp.backBufferFormat;
    d.type = 1;
    d.usage = GFXUSAGE_RENDERTARGET;
    d.pool = GFXPOOL_DEFAULT;
    d.multiSampleType = g_app.settings.pp.multiSampleType;
    d.multiSampleQuality = g_app.settings.pp.multiSampleQuality;
    d.width = g_app.settings.pp.backBufferWidth;
    d.height = g_app.settings.pp.backBufferHeight;
    return d;
}

// Asks for modes 0, 1, 2 and so on until the adapter stops answering HR_OK. An empty result means
// that it has no mode in this format.
std::vector<GfxDisplayMode> appModes(GfxFormat format) {
    std::vector<GfxDisplayMode> modes;
    GfxSystem* sys = appGetGfxSystem();
    GfxDisplayMode m;
    for (u32 i = 0; sys->EnumAdapterModes(0, format, i, &m) == HR_OK; ++i) modes.push_back(m);
    return modes;
}

void appCallLost() {
    if (!g_app.resetCalled) return;
    // Cleared before the callback runs, so that a shutdown or reset started from inside it does
    // not deliver the same loss twice.
    g_app.resetCalled = false;
    if (g_app.cb.lost) g_app.cb.lost(g_app.cb.lostUser);
}

// Runs after the settings, the back buffer and the window have their new size. If the callback
// fails, resetCalled stays false, no lost call is owed for it, and the caller gets the callback's
// result.
HResult appCallReset() {
    if (!g_app.cb.reset) {
        g_app.resetCalled = true;
        return HR_OK;
    }
    GfxSurfaceDesc bb = appBackBufferDesc();
    HResult hr = g_app.cb.reset(g_app.device, &bb, g_app.cb.resetUser);
    g_app.resetCalled = hrSucceeded(hr);
    if (hrFailed(hr)) std::fprintf(stderr, "host: the device reset callback failed (%08x)\n", static_cast<u32>(hr));
    return hr;
}

// The game sees every message first. Its return value counts only when it sets noFurther;
// otherwise that value is dropped and the default procedure gives the answer.
i64 appWndProc(HostWindow* window, u32 message, u64 wParam, i64 lParam) {
    if (g_app.cb.msg) {
        bool noFurther = false;
        i64 r = g_app.cb.msg(window, message, wParam, lParam, &noFurther, g_app.cb.msgUser);
        if (noFurther) return r;
    }
    // Deactivation needs nothing from the framework: the game pauses it itself.
    return hostDefWindowProc(window, message, wParam, lParam);
}

// The last presented frame saved as `path`; false (and said why) when it cannot be.
bool appSaveFrameAs(const char* path) {
    u32 w = g_app.settings.pp.backBufferWidth, h = g_app.settings.pp.backBufferHeight;
    if (!g_app.device || w == 0 || h == 0) return false;
    // One u32 per pixel. The width is widened before the multiplication so that the product is not
    // formed in 32 bits.
    std::vector<u32> pixels(static_cast<size_t>(w) * h);
    if (!g_app.device->readBackBuffer(pixels.data(), w, h)) {
        std::fprintf(stderr, "host: no presented frame to save as %s\n", path);
        return false;
    }
    if (!hostSaveImage(path, pixels.data(), w, h)) {
        std::fprintf(stderr, "host: cannot write the screenshot %s\n", path);
        return false;
    }
    return true;
}

// Called by appShutdown while the device still exists. When the variable is unset or empty,
// nothing is saved.
void appSaveScreenshot() {
    const char* path = std::getenv("ORVANE_SCREENSHOT");
    if (path && *path) appSaveFrameAs(path);
}

}  // namespace

// ---- Set-up ----------------------------------------------------------------------------

HResult appInit(bool, bool, bool) {
    // The framework's own command-line switches, message boxes and hot keys are not offered.
    hostCurrentBackend();
    return HR_OK;
}

// Each setter replaces the function and its user pointer together, and the next event uses the new
// pair. Passing null removes a callback. appShutdown wipes all of them, so a later start has to
// register them again.
void appSetCallbackDeviceCreated(AppDeviceCreatedFn fn, void* user) { g_app.cb.created = fn; g_app.cb.createdUser = user; }
void appSetCallbackDeviceReset(AppDeviceResetFn fn, void* user) { g_app.cb.reset = fn; g_app.cb.resetUser = user; }
void appSetCallbackDeviceLost(AppDeviceLostFn fn, void* user) { g_app.cb.lost = fn; g_app.cb.lostUser = user; }
void appSetCallbackDeviceDestroyed(AppDeviceDestroyedFn fn, void* user) { g_app.cb.destroyed = fn; g_app.cb.destroyedUser = user; }
void appSetCallbackFrameRender(AppFrameRenderFn fn, void* user) { g_app.cb.frame = fn; g_app.cb.frameUser = user; }
void appSetCallbackMsgProc(AppMsgProcFn fn, void* user) { g_app.cb.msg = fn; g_app.cb.msgUser = user; }

HResult appCreateWindow(const char* title, void*, void*, void*, i32, i32) {
    // A second call succeeds but keeps the first window and its title. The size below is
    // provisional, as appCreateDeviceFromSettings sizes the window to the back buffer.
    if (g_app.window) return HR_OK;
    g_app.window = hostCreateWindow(title, APP_DEFAULT_WIDTH, APP_DEFAULT_HEIGHT, appWndProc);
    return g_app.window ? HR_OK : HR_E_FAIL;
}

// The adapter is described on first use and then kept until appShutdown. The flag is set before
// the backend is called, so a nested call during the description returns the same object instead
// of starting over.
GfxSystem* appGetGfxSystem() {
    if (!g_app.systemDescribed) {
        g_app.systemDescribed = true;
        hostCurrentBackend()->describeAdapter(&g_app.system);
    }
    return &g_app.system;
}

GfxDevice* appGetDevice() { return g_app.device; }
HostWindow* appGetWindow() { return g_app.window; }
u32 appFrameCount() { return g_app.frames; }
// Points at the live settings, so what the caller reads through it changes with each device
// creation, mode change and shutdown.
const AppDeviceSettings* appGetDeviceSettings() { return &g_app.settings; }

// ---- Device settings ---------------------------------------------------------------------

HResult appFindValidDeviceSettings(AppDeviceSettings* out, const AppDeviceSettings* in,
                                   const AppMatchOptions* match) {
    // The result is built in a local copy and written to out only on success, so out keeps its old
    // content after a failure. The input is copied as well, which lets in and out be the same
    // object.
    if (!out) return HR_E_INVALIDARG;
    AppDeviceSettings want = in ? *in : AppDeviceSettings{};
    AppMatchOptions m = {};
    if (match) m = *match;
    // Any match type but APP_MT_IGNORE_INPUT lets the caller's value through.
    // APP_MT_PRESERVE_INPUT is stricter in places: an unusable format or an unlisted full-screen
    // resolution then fails instead of being replaced.
    auto kept = [](AppMatchType t) { return t != APP_MT_IGNORE_INPUT; };
    GfxSystem* sys = appGetGfxSystem();
    GfxDisplayMode desktop;
    sys->GetAdapterDisplayMode(0, &desktop);

    AppDeviceSettings r = {};
    r.adapterOrdinal = 0;
    r.deviceType = GFX_DEVTYPE_HAL;
    r.pp.windowed = kept(m.windowed) ? (want.pp.windowed ? 1 : 0) : 1;

    constexpr u32 VP_MASK = GFX_CREATE_SOFTWARE_VERTEXPROCESSING | GFX_CREATE_HARDWARE_VERTEXPROCESSING |
                            GFX_CREATE_MIXED_VERTEXPROCESSING;
    // Only the three vertex-processing bits survive; other behaviour flags are dropped. With none
    // of the three set, mixed processing is chosen.
    u32 vp = kept(m.vertexProcessing) ? (want.behaviorFlags & VP_MASK) : 0;
    r.behaviorFlags = vp ? vp : GFX_CREATE_MIXED_VERTEXPROCESSING;

    GfxFormat bb = kept(m.backBufferFormat) ? want.pp.backBufferFormat : GFXFMT_UNKNOWN;
    if (appAdapterFormatFor(bb) == GFXFMT_UNKNOWN) {
        if (m.backBufferFormat == APP_MT_PRESERVE_INPUT) return HR_GFX_NOTAVAILABLE;
        bb = GFXFMT_A8R8G8B8;
    }
    r.pp.backBufferFormat = bb;
    // A window shares the desktop, so it takes the desktop's format; full screen takes the one
    // that belongs to the back buffer.
    r.adapterFormat = r.pp.windowed ? desktop.format : appAdapterFormatFor(bb);

    u32 w = want.pp.backBufferWidth, h = want.pp.backBufferHeight;
    // One missing side discards both: a windowed request for 800 by 0 becomes 640 by 480, not 800
    // by 480.
    if (!kept(m.resolution) || w == 0 || h == 0) {
        w = r.pp.windowed ? APP_DEFAULT_WIDTH : desktop.width;
        h = r.pp.windowed ? APP_DEFAULT_HEIGHT : desktop.height;
    }
    u32 hz = 0;
    if (!r.pp.windowed) {
        // A full-screen size has to be one of the adapter's modes, so the wanted size is only a
        // target for the search below. A windowed size is used as it is and its refresh rate stays
        // 0.
        std::vector<GfxDisplayMode> modes = appModes(r.adapterFormat);
        if (modes.empty()) return HR_GFX_NOTAVAILABLE;
        u32 wantHz = kept(m.refreshRate) ? want.pp.fullScreenRefreshRate : 0;
        // A preserved refresh rate narrows the choice first, when the adapter has it at all.
        if (m.refreshRate == APP_MT_PRESERVE_INPUT && wantHz != 0) {
            std::vector<GfxDisplayMode> same;
            for (const GfxDisplayMode& md : modes)
                if (md.refreshRate == wantHz) same.push_back(md);
            // If no mode has the preserved rate, the full list stays, so the rate alone never
            // makes the call fail.
            if (!same.empty()) modes.swap(same);
        }
        // Squared distance, computed in signed 64 bits because an unsigned difference would wrap
        // when a is the smaller: 600 against 768 gives -168, squared 28224.
        auto dist = [](u32 a, u32 b) { i64 d = static_cast<i64>(a) - b; return d * d; };
        const GfxDisplayMode* best = nullptr;
        for (const GfxDisplayMode& md : modes) {
            // Only an exact size will do here, so best can still be null after the loop.
            if (m.resolution == APP_MT_PRESERVE_INPUT && (md.width != w || md.height != h)) continue;
            if (!best) { best = &md; continue; }
            i64 db = dist(best->width, w) + dist(best->height, h);
            i64 dm = dist(md.width, w) + dist(md.height, h);
            bool closerHz = wantHz != 0 && dist(md.refreshRate, wantHz) < dist(best->refreshRate, wantHz);
            bool higherHz = wantHz == 0 && md.refreshRate > best->refreshRate;
            // Size decides first, the rate only on a tie. For a wanted 1000x700, 1024x768 scores
            // 576 + 4624 = 5200 and beats 800x600 with 50000. At equal size and a wanted 70 Hz, 75
            // Hz (25) beats 60 Hz (100); with no wanted rate the higher one wins. On a full tie
            // the mode listed first stays.
            if (dm < db || (dm == db && (closerHz || higherHz))) best = &md;
        }
        if (!best) return HR_GFX_NOTAVAILABLE;
        w = best->width;
        h = best->height;
        hz = best->refreshRate;
    }
    r.pp.backBufferWidth = w;
    r.pp.backBufferHeight = h;
    r.pp.fullScreenRefreshRate = hz;
    r.pp.backBufferCount = kept(m.backBufferCount) && want.pp.backBufferCount ? want.pp.backBufferCount : 1;
    // Multisampling is off whatever the input asks for.
    r.pp.multiSampleType = 0;
    r.pp.multiSampleQuality = 0;
    r.pp.swapEffect = APP_SWAP_DISCARD;
    r.pp.deviceWindow = g_app.window;
    // The back buffer always carries a 24-bit depth, 8-bit stencil attachment.
    r.pp.enableAutoDepthStencil = 1;
    r.pp.autoDepthStencilFormat = GFXFMT_D24S8;
    r.pp.flags = kept(m.presentFlags) ? want.pp.flags : 0;
    r.pp.presentationInterval = kept(m.presentInterval) ? want.pp.presentationInterval : 0;
    *out = r;
    return HR_OK;
}

// The text lives in one static buffer that the next call with settings overwrites, so copy it to
// keep it. A typical result is "HAL (mixed vp): 640x480 A8R8G8B8 windowed".
const char* appDeviceSettingsText(const AppDeviceSettings* s) {
    static char text[160];
    if (!s) return "";
    const char* type = s->deviceType == GFX_DEVTYPE_HAL ? "HAL" : s->deviceType == 2 ? "REF" : "SW";
    const char* vp = (s->behaviorFlags & GFX_CREATE_MIXED_VERTEXPROCESSING) ? "mixed"
                     : (s->behaviorFlags & GFX_CREATE_HARDWARE_VERTEXPROCESSING) ? "hw" : "sw";
    if (s->pp.windowed)
        std::snprintf(text, sizeof text, "%s (%s vp): %ux%u %s windowed", type, vp, s->pp.backBufferWidth,
                      s->pp.backBufferHeight, appFormatName(s->pp.backBufferFormat));
    else
        std::snprintf(text, sizeof text, "%s (%s vp): %ux%u %s %uHz full screen", type, vp,
                      s->pp.backBufferWidth, s->pp.backBufferHeight, appFormatName(s->pp.backBufferFormat),
                      s->pp.fullScreenRefreshRate);
    return text;
}

// ---- Device lifetime ------------------------------------------------------------------------

HResult appCreateDeviceFromSettings(const AppDeviceSettings* settings, bool) {
    if (!settings) return HR_E_INVALIDARG;
    // With a device already there, it is kept and the created callback does not run again. The
    // lost callback comes before the back buffer changes, the reset callback after buffer and
    // window have their new size.
    if (g_app.device) {
        // A second creation is a reset to the new settings.
        appCallLost();
        g_app.settings = *settings;
        g_app.settings.pp.deviceWindow = g_app.window;
        g_app.device->resetBackBuffer(g_app.settings.pp);
        hostSetWindowSize(g_app.window, static_cast<i32>(settings->pp.backBufferWidth),
                          static_cast<i32>(settings->pp.backBufferHeight), !settings->pp.windowed);
        return appCallReset();
    }
    if (!g_app.window) appCreateWindow("Orvane", nullptr, nullptr, nullptr, 0, 0);
    g_app.settings = *settings;
    g_app.settings.pp.deviceWindow = g_app.window;
    GfxSystem* sys = appGetGfxSystem();
    GfxOutput* output = hostCurrentBackend()->createOutput(g_app.settings.pp);
    // There is no way on without an output, so the process ends here and the caller gets no error
    // code.
    if (!output) {
        std::fprintf(stderr, "cannot create the graphics device\n");
        std::exit(1);
    }
    g_app.output = output;
    g_app.device = new GfxDevice(output, sys->caps(), g_app.settings.pp, g_app.settings.behaviorFlags);
    hostSetWindowSize(g_app.window, static_cast<i32>(settings->pp.backBufferWidth),
                      static_cast<i32>(settings->pp.backBufferHeight), !settings->pp.windowed);
    // A new device starts its own count and clock: its first frame is drawn at time 0 with 0
    // elapsed.
    g_app.frames = 0;
    g_app.clockStarted = false;
    g_app.time = 0.0;
    g_app.quitPosted = false;

    if (g_app.cb.created) {
        GfxSurfaceDesc bb = appBackBufferDesc();
        HResult hr = g_app.cb.created(g_app.device, &bb, g_app.cb.createdUser);
        // The device stays in place after this failure, but createdCalled remains false, so
        // appShutdown deletes it without calling the destroyed callback.
        if (hrFailed(hr)) {
            std::fprintf(stderr, "host: the device created callback failed (%08x)\n", static_cast<u32>(hr));
            return hr;
        }
    }
    g_app.createdCalled = true;
    return appCallReset();
}

// Switches an existing device to a listed full-screen mode. A refresh rate of 0 accepts any rate
// and takes the first one listed for that size.
HResult appChangeDisplayMode(u32 width, u32 height, u32 refreshRate) {
    if (!g_app.device) return HR_GFX_INVALIDCALL;
    GfxFormat adapterFormat = appAdapterFormatFor(g_app.settings.pp.backBufferFormat);
    // The adapter's modes are walked in place: the game asks for its mode every frame.
    bool found = false;
    GfxSystem* sys = appGetGfxSystem();
    GfxDisplayMode m;
    for (u32 i = 0; !found && sys->EnumAdapterModes(0, adapterFormat, i, &m) == HR_OK; ++i)
        if (m.width == width && m.height == height && (refreshRate == 0 || m.refreshRate == refreshRate)) {
            // The 0 is replaced by the real rate so that the comparison with the current settings
            // works. Later calls with 0 find the same list entry and so count as no change.
            if (refreshRate == 0) refreshRate = m.refreshRate;
            found = true;
        }
    if (!found) return HR_GFX_NOTAVAILABLE;
    const GfxPresentParameters& cur = g_app.settings.pp;
    // Asking again for the current mode must end here; otherwise a caller that asks every frame
    // would lose and reset the device every frame.
    if (!cur.windowed && cur.backBufferWidth == width && cur.backBufferHeight == height &&
        cur.fullScreenRefreshRate == refreshRate)
        return HR_OK;

    appCallLost();
    g_app.settings.adapterFormat = adapterFormat;
    g_app.settings.pp.windowed = 0;
    g_app.settings.pp.backBufferWidth = width;
    g_app.settings.pp.backBufferHeight = height;
    g_app.settings.pp.fullScreenRefreshRate = refreshRate;
    g_app.device->resetBackBuffer(g_app.settings.pp);
    hostSetWindowSize(g_app.window, static_cast<i32>(width), static_cast<i32>(height), true);
    return appCallReset();
}

// ---- Frames and pausing ----------------------------------------------------------------------

void appRender3DEnvironment() {
    // One idle turn: advance the clock, let the frame callback draw, present, count the frame,
    // then run the play script and the frame limit.
    if (!g_app.device) return;
    i64 now = 0, freq = 1;
    hostQueryPerformanceCounter(&now);
    if (g_app.renderingPaused) {
        // The framework's time stands still while paused: the first frame after the pause
        // counts from here, not from the last frame drawn before it.
        g_app.lastCount = now;
        hostSleep(10);  // an inactive game gives the processor back
        return;
    }
    hostQueryPerformanceFrequency(&freq);
    // Guards the division below.
    if (freq <= 0) freq = 1;
    f32 elapsed = 0.0f;
    if (!g_app.clockStarted) {
        g_app.clockStarted = true;
        g_app.time = 0.0;
    } else if (!g_app.timePaused) {
        // Ticks become seconds: 500000 ticks at 10000000 per second are 0.05. A counter that runs
        // backwards counts as no time passed.
        f64 dt = static_cast<f64>(now - g_app.lastCount) / static_cast<f64>(freq);
        if (dt < 0.0) dt = 0.0;
        g_app.time += dt;
        elapsed = static_cast<f32>(dt);
    }
    // Also updated while only time is paused, so that the paused span is not added to the first
    // frame after it.
    g_app.lastCount = now;

    if (g_app.cb.frame) g_app.cb.frame(g_app.device, g_app.time, elapsed, g_app.cb.frameUser);
    // The callback may have called appShutdown, which deletes the device and resets g_app, so the
    // pointer has to be read again before presenting.
    if (!g_app.device) return;  // shut down from inside the frame
    g_app.device->Present();
    ++g_app.frames;
    // The count already includes this frame, so the first presented frame is number 1.
    hostPlayScriptFramePresented(g_app.frames, appSaveFrameAs);

    if (const char* q = std::getenv("ORVANE_QUIT_AFTER_FRAMES")) {
        long n = std::strtol(q, nullptr, 10);
        // Text that is not a number parses as 0 and sets no limit.
        if (n > 0 && !g_app.quitPosted && g_app.frames >= static_cast<u32>(n)) {
            g_app.quitPosted = true;
            hostPostQuitMessage(0);
        }
    }
}

// Both flags are set outright and pauses are not counted: one call with false, false resumes after
// any number of pauses. Paused rendering stops the clock too, whatever pauseTime says.
void appPause(bool pauseTime, bool pauseRendering) {
    g_app.timePaused = pauseTime;
    g_app.renderingPaused = pauseRendering;
}

bool appIsRenderingPaused() { return g_app.renderingPaused; }
bool appIsTimePaused() { return g_app.timePaused; }

void appShutdown() {
    if (g_app.device) {
        // Saved first, while the device and the back-buffer size are still there to read the frame
        // from.
        appSaveScreenshot();
        // Undoes the start in reverse: lost before destroyed, then the device, then its output.
        // The destroyed callback still finds the device through appGetDevice.
        appCallLost();
        if (g_app.createdCalled && g_app.cb.destroyed) g_app.cb.destroyed(g_app.cb.destroyedUser);
        g_app.createdCalled = false;
        delete g_app.device;
        g_app.device = nullptr;
        delete g_app.output;
        g_app.output = nullptr;
    }
    if (g_app.window) {
        HostWindow* w = g_app.window;
        // Cleared before the window is destroyed, so that code running during the destruction gets
        // null from appGetWindow.
        g_app.window = nullptr;
        hostDestroyWindow(w);
    }
    // A later start (tests run many) begins from nothing.
    g_app = AppState();
}
