// Shared fixture of the texture-table and console-texture tests: the file fixture's game
// buffer and data folder, a device of the null backend (without conditional
// non-power-of-two textures) in g_dev, and a fresh level's table.
#pragma once
#include "core/filetest.h"
#include "datakit/dds.h"
#include "host/common/backend.h"
#include "host/null_device_helper.h"
#include "host/gfx.h"
#include "platform/win32_cfg.h"
#include "platform/win32_em.h"
#include "platform/win32_frame.h"

#include <memory>
#include <string>

// Helpers of the texture tests over the file fixture.
class TextureTestBase : public FileFixture {
protected:
    static TexturePool& table() { return *g_texturePool; }
    static TextureEntry& entry(i32 i) { return g_texturePool->entries[i]; }
    static std::string ddsFile(datakit::DdsFormat f = datakit::DdsFormat::A8R8G8B8, u32 w = 8, u32 h = 8, u32 argb = 0xFF336699u) {
        std::vector<u8> b = datakit::ddsEncode(datakit::ddsSolid(w, h, argb), f, 1);
        return std::string(b.begin(), b.end());
    }
    static void putDds(const std::string& path, u32 w = 8, u32 h = 8) { putText(path, ddsFile(datakit::DdsFormat::A8R8G8B8, w, h)); }
    static size_t count(const std::string& text, const std::string& what) {
        size_t n = 0;
        for (size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + 1)) ++n;
        return n;
    }
    // A texture description: clamp byte at 8, flags word at 12.
    struct Description {
        u8 bytes[16] = {};
        Description(u8 clamp, u32 flags) {
            bytes[8] = clamp;
            std::memcpy(bytes + 12, &flags, 4);
        }
    };
};

// The texture table over a device of the null backend, on a fresh level.
class TextureTable : public TextureTestBase {
protected:
    void SetUp() override {
        TextureTestBase::SetUp();
        cfgClear();
        makeDevice(false);
        g_currentMode = {640, 480, 60};
        emReset();
    }
    void TearDown() override {
        g_gameRestart = 0;
        emLevelEnd();
        dropDevice();
        cfgClear();
        TextureTestBase::TearDown();
    }
    void makeDevice(bool nonPow2) {
        GfxCaps caps = {};
        caps.textureCaps = nonPow2 ? GFXPTEXTURECAPS_POW2 | GFXPTEXTURECAPS_NONPOW2CONDITIONAL : GFXPTEXTURECAPS_POW2;
        caps.maxTextureWidth = caps.maxTextureHeight = 4096;
        hostTestNullDevice(640, 480, caps, GFX_CREATE_MIXED_VERTEXPROCESSING, &output, &device);
        g_dev = device.get();
        g_caps = caps;
    }
    void dropDevice() {
        g_dev = nullptr;
        device.reset();
        output.reset();
    }
    std::unique_ptr<GfxOutput> output;
    std::unique_ptr<GfxDevice> device;
};

