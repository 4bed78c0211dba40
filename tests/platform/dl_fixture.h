// A null device made the way the Win32 entry makes it (the frame driver's callbacks, so
// the drawing state, the effects and the 14 dynamic buffers are there), the effect files
// of data/win32/fx, game memory with the recording buffers, and a texture table.
#pragma once
#include "platform/device_helper.h"
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <unistd.h>
#include <vector>

#include "core/mem.h"
#include "core/packfile.h"
#include "host/app.h"
#include "host/gfx.h"
#include "host/null/null_output.h"
#include "platform/win32_cfg.h"
#include "platform/win32_dl.h"
#include "platform/win32_em.h"
#include "platform/win32_frame.h"
#include "platform/win32_fx.h"
#include "platform/win32_gfxstate.h"
#include "platform/win32_log.h"

inline GfxCaps dlTestCaps(u32 simultaneousTextures) {
    GfxCaps caps = {};
    caps.deviceType = GFX_DEVTYPE_HAL;
    caps.vertexShaderVersion = 0xFFFE0300;
    caps.pixelShaderVersion = 0xFFFF0300;
    caps.textureCaps = GFXPTEXTURECAPS_POW2;
    caps.maxTextureWidth = caps.maxTextureHeight = 4096;
    caps.maxTextureBlendStages = 8;
    caps.maxSimultaneousTextures = simultaneousTextures;
    caps.maxStreams = 16;
    caps.maxStreamStride = 255;
    caps.maxPrimitiveCount = 0xFFFFF;
    caps.maxVertexIndex = 0xFFFFFF;
    caps.numSimultaneousRTs = 1;
    return caps;
}

class DlDevice : public ::testing::Test {
protected:
    void SetUp() override {
        oldDir_ = std::filesystem::current_path();
        std::filesystem::current_path(std::string(ORVANE_SOURCE_DIR) + "/data");
        logClose();
        cfgClear();
        g_currentMode = {640, 480, 60};
        g_frameState = 0;
        gfxstateReset();
        // Paks an earlier test left open point into the game memory about to be reset.
        for (i32 i = 0; i < packfileGetSlotCount(); ++i) packfileCloseSlot(i);
        packfileInit();
        testing::internal::CaptureStdout();  // the memory manager talks on standard output
        memInit(memGameBuffer(), MEM_BUFFER_SIZE);
        memReset();
        testing::internal::GetCapturedStdout();
    }
    void TearDown() override {
        appShutdown();
        logClose();
        std::filesystem::current_path(oldDir_);
    }

    // simultaneousTextures 0: the null adapter's own capabilities.
    void createDevice(u32 simultaneousTextures = 0) {
        winTestCreateDevice([&] {
            if (simultaneousTextures) appGetGfxSystem()->setCaps(dlTestCaps(simultaneousTextures));
        });
        if (HasFatalFailure()) return;
        emReset();
        nullOutputClearCalls();
    }

    // Opens the log into a file of the temporary folder, to read what was logged.
    void openLog() {
        logPath_ = ::testing::TempDir() + "orvane_dl_test_" + std::to_string(getpid()) + ".log";  // one per test process
        std::remove(logPath_.c_str());
        logOpen(logPath_.c_str(), 32768);
        g_log.enabled = 1;
    }
    std::string logText() {
        logFlush();
        FILE* f = std::fopen(logPath_.c_str(), "rb");
        if (!f) return "";
        std::string s;
        char buf[4096];
        size_t n;
        while ((n = std::fread(buf, 1, sizeof buf, f)) > 0) s.append(buf, n);
        std::fclose(f);
        return s;
    }

    static const std::vector<NullDraw>& draws() { return nullDraws(); }
    static const NullDraw& lastDraw() { return nullDraws().back(); }

    // A render texture of the table (format 2, clamped).
    static i32 renderTexture(i32 w, i32 h) {
        i32 index = -1;
        emCreateRenderTextureExFmt(w, h, nullptr, &index, EM_FMT_A8R8G8B8);
        return index;
    }

private:
    std::filesystem::path oldDir_;
    std::string logPath_;
};
