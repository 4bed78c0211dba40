// Makes the device the way the Win32 entry does: the frame driver's callbacks, the
// window, and a 640 x 480, 60 Hz full-screen device through the framework.
#pragma once
#include "host/app.h"
#include "platform/win32_frame.h"

#include <functional>
#include <gtest/gtest.h>

// `offerAdapter` runs between the window and the device, so a test can set the
// adapter's capabilities or modes first.
inline void winTestCreateDevice(const std::function<void()>& offerAdapter = {}) {
    appInit(false, false, false);
    appSetCallbackDeviceCreated(winOnDeviceCreated);
    appSetCallbackDeviceReset(winOnDeviceReset);
    appSetCallbackDeviceLost(winOnDeviceLost);
    appSetCallbackDeviceDestroyed(winOnDeviceDestroyed);
    appSetCallbackFrameRender(winOnFrameRender);
    ASSERT_FALSE(hrFailed(appCreateWindow("Orvane", nullptr, nullptr, nullptr, -1, -1)));
    if (offerAdapter) offerAdapter();
    AppDeviceSettings wanted = {};
    wanted.behaviorFlags = GFX_CREATE_MIXED_VERTEXPROCESSING;
    wanted.deviceType = GFX_DEVTYPE_HAL;
    wanted.pp.backBufferWidth = 640;
    wanted.pp.backBufferHeight = 480;
    wanted.pp.backBufferFormat = GFXFMT_A8R8G8B8;
    wanted.pp.fullScreenRefreshRate = 60;
    AppMatchOptions match = {};
    match.windowed = match.vertexProcessing = match.backBufferFormat = match.refreshRate = APP_MT_PRESERVE_INPUT;
    match.resolution = APP_MT_CLOSEST_TO_INPUT;
    AppDeviceSettings valid = wanted;
    ASSERT_FALSE(hrFailed(appFindValidDeviceSettings(&valid, &wanted, &match)));
    ASSERT_FALSE(hrFailed(appCreateDeviceFromSettings(&valid, true)));
    ASSERT_NE(g_dev, nullptr);
}
