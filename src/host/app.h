// The application framework: window, device creation and reset, the six callbacks,
// pause on deactivation, and rendering one frame when the message loop is idle.
//
// Callback order: created, reset, then (lost, reset) around every reset, lost and
// destroyed at shutdown. The frame callback gets the device, the time in seconds and
// the elapsed time; the framework presents after it and renders nothing while
// rendering is paused. A display-mode change asked for inside the frame callback runs
// lost and reset before it returns.
//
// Test hooks (environment): ORVANE_QUIT_AFTER_FRAMES=N posts a quit after N rendered
// frames; ORVANE_SCREENSHOT=file.png (or .ppm) saves the last presented back buffer at
// shutdown; ORVANE_FULLSCREEN=1 makes the sdl backend's full-screen modes real;
// ORVANE_PLAY_SCRIPT=file plays a window run from timed input (host/common/play_script.h).
#pragma once
#include "host/gfx.h"
#include "host/win.h"

typedef HResult (*AppDeviceCreatedFn)(GfxDevice* device, const GfxSurfaceDesc* backBuffer, void* user);
typedef HResult (*AppDeviceResetFn)(GfxDevice* device, const GfxSurfaceDesc* backBuffer, void* user);
typedef void (*AppDeviceLostFn)(void* user);
typedef void (*AppDeviceDestroyedFn)(void* user);
typedef void (*AppFrameRenderFn)(GfxDevice* device, f64 time, f32 elapsed, void* user);
typedef i64 (*AppMsgProcFn)(HostWindow* window, u32 message, u64 wParam, i64 lParam,
                            bool* noFurtherProcessing, void* user);

struct AppDeviceSettings {
    u32 adapterOrdinal;
    u32 deviceType;
    GfxFormat adapterFormat;
    u32 behaviorFlags;
    GfxPresentParameters pp;
};

enum AppMatchType : u32 {
    APP_MT_IGNORE_INPUT = 0,
    APP_MT_PRESERVE_INPUT,
    APP_MT_CLOSEST_TO_INPUT,
};
struct AppMatchOptions {
    AppMatchType adapterOrdinal, deviceType, windowed, adapterFormat, vertexProcessing,
        resolution, backBufferFormat, backBufferCount, multiSample, swapEffect,
        depthFormat, stencilFormat, presentFlags, refreshRate, presentInterval;
};

HResult appInit(bool parseCommandLine, bool showMsgBoxOnError, bool handleDefaultHotkeys);
void appSetCallbackDeviceCreated(AppDeviceCreatedFn fn, void* user = nullptr);
void appSetCallbackDeviceReset(AppDeviceResetFn fn, void* user = nullptr);
void appSetCallbackDeviceLost(AppDeviceLostFn fn, void* user = nullptr);
void appSetCallbackDeviceDestroyed(AppDeviceDestroyedFn fn, void* user = nullptr);
void appSetCallbackFrameRender(AppFrameRenderFn fn, void* user = nullptr);
void appSetCallbackMsgProc(AppMsgProcFn fn, void* user = nullptr);

HResult appCreateWindow(const char* title, void* instance, void* icon, void* menu, i32 x, i32 y);
HResult appFindValidDeviceSettings(AppDeviceSettings* out, const AppDeviceSettings* in,
                                   const AppMatchOptions* match);
// Creates the device; a device that cannot be created is fatal (message, exit 1).
HResult appCreateDeviceFromSettings(const AppDeviceSettings* settings, bool preserveInput);
// The framework's text for device settings, e.g. "HAL (mixed vp): 640x480 A8R8G8B8 60Hz full screen".
const char* appDeviceSettingsText(const AppDeviceSettings* settings);
const AppDeviceSettings* appGetDeviceSettings();

// Asks for a full-screen mode; lost and reset run inside. Fails (and changes nothing)
// when the adapter has no such mode.
HResult appChangeDisplayMode(u32 width, u32 height, u32 refreshRate);

void appRender3DEnvironment();
void appPause(bool pauseTime, bool pauseRendering);
bool appIsRenderingPaused();
bool appIsTimePaused();

GfxSystem* appGetGfxSystem();
GfxDevice* appGetDevice();
HostWindow* appGetWindow();
u32 appFrameCount();  // frames rendered so far

// Runs lost and destroyed, saves the screenshot hook's file and closes the window.
void appShutdown();
