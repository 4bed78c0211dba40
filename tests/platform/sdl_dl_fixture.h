// The drawing layer's device on the sdl backend for one test (skipped when no SDL video
// driver starts), torn down with the backend of before restored.
#pragma once
#include "platform/dl_fixture.h"
#include "platform/sdl_device_helper.h"

class SdlDlDevice : public DlDevice {
protected:
    void SetUp() override {
        std::string why;
        if (!sdl_.enter(&why)) GTEST_SKIP() << why;
        DlDevice::SetUp();
        createDevice();
    }
    void TearDown() override {
        if (!sdl_.entered()) return;
        DlDevice::TearDown();
        sdl_.leave();
    }
    SdlTestBackend sdl_;
};
