// A graphics device straight over a null output (64 x 32, eight texture stages, hardware
// vertex processing), made and dropped around every case.
#pragma once
#include <memory>

#include "host/common/backend.h"
#include "host_fixture.h"
#include "null_device_helper.h"

class GfxDrawTest : public HostTest {
protected:
    void SetUp() override {
        HostTest::SetUp();
        GfxCaps caps = {};
        caps.maxSimultaneousTextures = 8;
        pp = hostTestNullDevice(64, 32, caps, GFX_CREATE_HARDWARE_VERTEXPROCESSING, &output, &device);
        nullOutputClearCalls();
    }
    void TearDown() override {
        device.reset();
        output.reset();
        HostTest::TearDown();
    }
    GfxTexture* makeTarget(u32 w, u32 h, GfxFormat f = GFXFMT_A8R8G8B8) {
        GfxTexture* t = nullptr;
        EXPECT_EQ(device->CreateTexture(w, h, 1, GFXUSAGE_RENDERTARGET, f, GFXPOOL_DEFAULT, &t), HR_OK);
        return t;
    }
    GfxPresentParameters pp;
    std::unique_ptr<GfxOutput> output;
    std::unique_ptr<GfxDevice> device;
};
