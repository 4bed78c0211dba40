// Makes the device the way the Win32 entry does: the window and a 640 x 480, 60 Hz
// full-screen device through the framework, asked for with the entry's own settings and
// match options, optionally with the frame driver's callbacks.
#pragma once
#include "host/app.h"
#include "platform/win32_frame.h"

#include <functional>
#include <gtest/gtest.h>

constexpr u32 TEST_DEVICE_WIDTH = 640, TEST_DEVICE_HEIGHT = 480, TEST_DEVICE_HZ = 60;

// The part without test assertions (benchmarks use it too). `frameDriver` registers the
// frame driver's device callbacks; `offerAdapter` runs between the window and the device,
// so a test can set the adapter's capabilities or modes first. Returns null when the
// device is there, else the step that failed.
inline const char* winTestMakeDevice(bool frameDriver, const std::function<void()>& offerAdapter = {}) {
    appInit(false, false, false);
    if (frameDriver) {
        appSetCallbackDeviceCreated(winOnDeviceCreated);
        appSetCallbackDeviceReset(winOnDeviceReset);
        appSetCallbackDeviceLost(winOnDeviceLost);
        appSetCallbackDeviceDestroyed(winOnDeviceDestroyed);
        appSetCallbackFrameRender(winOnFrameRender);
    }
    if (hrFailed(appCreateWindow("Orvane", nullptr, nullptr, nullptr, -1, -1))) return "appCreateWindow";
    if (offerAdapter) offerAdapter();
    AppDeviceSettings wanted = {};
    wanted.behaviorFlags = GFX_CREATE_MIXED_VERTEXPROCESSING;
    wanted.deviceType = GFX_DEVTYPE_HAL;
    wanted.pp.backBufferWidth = TEST_DEVICE_WIDTH;
    wanted.pp.backBufferHeight = TEST_DEVICE_HEIGHT;
    wanted.pp.backBufferFormat = GFXFMT_A8R8G8B8;
    wanted.pp.fullScreenRefreshRate = TEST_DEVICE_HZ;
    AppMatchOptions match = {};
    match.windowed = match.vertexProcessing = match.backBufferFormat = match.refreshRate = APP_MT_PRESERVE_INPUT;
    match.resolution = APP_MT_CLOSEST_TO_INPUT;
    AppDeviceSettings valid = wanted;
    if (hrFailed(appFindValidDeviceSettings(&valid, &wanted, &match))) return "appFindValidDeviceSettings";
    if (hrFailed(appCreateDeviceFromSettings(&valid, true))) return "appCreateDeviceFromSettings";
    if (!appGetDevice()) return "appGetDevice";
    if (frameDriver && !g_dev) return "the device-created callback (g_dev)";
    return nullptr;
}

// With the frame driver's callbacks, so the drawing layer's globals are set.
inline void winTestCreateDevice(const std::function<void()>& offerAdapter = {}) {
    const char* failed = winTestMakeDevice(true, offerAdapter);
    ASSERT_TRUE(failed == nullptr) << "device set-up failed at " << failed;
}

// Only the framework's device, for tests of the host layer itself.
inline void appTestCreateDevice(const std::function<void()>& offerAdapter = {}) {
    const char* failed = winTestMakeDevice(false, offerAdapter);
    ASSERT_TRUE(failed == nullptr) << "device set-up failed at " << failed;
}
