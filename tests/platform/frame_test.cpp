/*
 * Calls the frame driver's callbacks by hand on a test device and checks what each call leaves
 * behind. The fixture prepares the data files, log and settings, createDevice then makes the
 * device, and winOnFrameRender moves g_frameState from 0 (level start) through 1 (running) to 2
 * (level end) and back to 0. Tests steer it through globals such as g_gameLevelChange and
 * g_scrWidth, and read the result from globals, device counters and the log text. Lost, reset and
 * shutdown paths are checked by which resources remain, and gamma ramps and the mode list by their
 * values.
 */
#include "platform/device_helper.h"
#include "platform/win32_frame.h"
#include "platform/tempdir.h"

#include "boss/boss.h"
#include "datakit/sample_files.h"
#include "datakit/script.h"
#include "game/game.h"
#include "host/app.h"
#include "host/gfx.h"
#include "platform/win32_cfg.h"
#include "platform/win32_dl.h"
#include "platform/win32_log.h"
#include "platform/win32_resman.h"

#include <gtest/gtest.h>
#include <cmath>
#include <cstdio>
#include <string>
#include <vector>

namespace {

// A device made the way the Win32 entry makes it, with the frame driver's callbacks.
class FrameDriver : public ::testing::Test {
protected:
    // A failed ASSERT here makes gtest skip the test body, but TearDown still runs, so the
    // shutdown there has to cope with no device made.
    void SetUp() override {
        // A level start loads its script paks.
        std::string error;
        ASSERT_TRUE(datakit::writeScriptPaksFromFolder(ORVANE_SOURCE_DIR "/data/sample/scripts", ".", &error, true))
            << error;
        // and the boot sequence the string table of its language
        ASSERT_TRUE(datakit::writeSampleStringTables(ORVANE_SOURCE_DIR "/data/sample", ".", &error)) << error;
        // Opened before the settings and the device, since the tests look for lines written while
        // the device is being created.
        logOpen("orvane_pc.log", 32768);
        g_log.enabled = 1;
        cfgClear();
        winLoadSettings();
        // The current mode starts equal to the wanted one, otherwise the first running frame would
        // begin with a mode change.
        g_currentMode = {g_scrWidth, g_scrHeight, g_scrHz};
        // These globals outlive a test, so a state left by the one before would send the first
        // frame down the wrong branch.
        g_frameState = 0;
        g_gameLevelChange = 0;
        g_gameRestart = 0;
    }
    // The shutdown comes first so that the log is still open while it runs. Some tests have
    // already called appShutdown themselves, so this may be the second call.
    void TearDown() override {
        appShutdown();
        logClose();
    }
    // The lambda hands over the capabilities and modes from inside winTestCreateDevice. Null caps
    // or an empty mode list leave the system's own values in place.
    void createDevice(const GfxCaps* caps = nullptr, const std::vector<GfxDisplayMode>& modes = {}) {
        winTestCreateDevice([&] {
            if (caps) appGetGfxSystem()->setCaps(*caps);
            if (!modes.empty()) appGetGfxSystem()->setModes(modes.data(), static_cast<u32>(modes.size()));
        });
        // A fatal failure in the helper returns from the helper alone, so it has to be asked for
        // here. Callers that go on to use the device face the same rule.
        if (HasFatalFailure()) return;
        // The level start sequence needs the modules made once, as the game's main does.
        static bool made = false;
        // The flag is static and so shared by all tests of the process: the first device made
        // triggers bossMakeAll, and later ones skip it.
        if (!made) {
            bossMakeAll();
            made = true;
        }
    }
    // Reads the file anew on each call, so a string kept from an earlier call lacks the lines
    // written since.
    std::string log() const { return TempDir::read("orvane_pc.log"); }

    // As a fixture member it is built before SetUp and destroyed after TearDown, when the log is
    // already closed.
    TempDir dir;
};

// POW2 without the NONPOW2CONDITIONAL flag is what makes the driver create g_pow2Depth; tests
// needing that surface start from these caps.
GfxCaps capsWithoutNonPow2() {
    GfxCaps caps = {};
    caps.vertexShaderVersion = 0xFFFE0200;
    caps.pixelShaderVersion = 0xFFFF0200;
    caps.textureCaps = GFXPTEXTURECAPS_POW2;
    caps.maxTextureWidth = caps.maxTextureHeight = 4096;
    return caps;
}

TEST_F(FrameDriver, CreatesTheFourteenBuffersInOrder) {
    createDevice();
    // The position in this list is the buffer's index in g_dynVb, so reordering either one breaks
    // the match.
    const u32 fvfs[DYNVB_COUNT] = {0x002, 0x004, 0x042, 0x044, 0x102, 0x104, 0x142,
                                   0x144, 0x10102, 0x10104, 0x10142, 0x10144, 0x112, 0x152};
    for (int i = 0; i < DYNVB_COUNT; ++i) {
        ASSERT_NE(g_dynVb[i].vb, nullptr) << i;
        EXPECT_EQ(g_dynVb[i].fvf, fvfs[i]);
        EXPECT_EQ(g_dynVb[i].capacity, i < 12 ? 20000u : 10000u);
        // Length is in bytes: buffer 13 has 36 x 10000 = 360000.
        EXPECT_EQ(g_dynVb[i].vb->length(), g_dynVb[i].stride * g_dynVb[i].capacity);
        EXPECT_EQ(g_dynVb[i].vb->usage(), GFXUSAGE_WRITEONLY | GFXUSAGE_DYNAMIC);
        EXPECT_EQ(g_dynVb[i].fresh, 1);
    }
    EXPECT_EQ(g_dynVb[13].stride, 36u);
    EXPECT_NE(g_skinDecl, nullptr);
    std::string text = log();
    EXPECT_NE(text.find("no softwarevp\n"), std::string::npos);
    EXPECT_NE(text.find("vb 13 "), std::string::npos);
    EXPECT_NE(text.find("Driver: '"), std::string::npos);
    // with conditional non-power-of-two textures there is no power-of-two depth surface
    EXPECT_EQ(g_pow2Depth, nullptr);
}

TEST_F(FrameDriver, StateSequenceOverALevelChange) {
    createDevice();
    GfxDevice* dev = g_dev;
    winOnFrameRender(dev, 0, 0, nullptr);  // state 0: the level start (only the loading bar draws)
    EXPECT_EQ(g_frameState, 1);
    // The loading bar draws a number of scenes the test doesn't fix, so later counts are taken
    // relative to this one.
    const u32 loading = dev->sceneCount();
    EXPECT_NE(log().find("begin cpuMainInit()\n"), std::string::npos);
    EXPECT_NE(log().find("end cpuMainInit()\n"), std::string::npos);

    winOnFrameRender(dev, 0, 0, nullptr);
    EXPECT_EQ(g_frameState, 1);
    EXPECT_EQ(dev->sceneCount(), loading + 1);
    // Cleared by hand to show that the next frame marks the buffer fresh again.
    g_dynVb[3].fresh = 0;
    g_gameLevelChange = 666;
    // The frame that notices the level change still draws its scene; the state moves to 2 for the
    // call after it.
    winOnFrameRender(dev, 0, 0, nullptr);
    EXPECT_EQ(g_dynVb[3].fresh, 1);
    EXPECT_EQ(g_frameState, 2);
    EXPECT_EQ(dev->sceneCount(), loading + 2);

    winOnFrameRender(dev, 0, 0, nullptr);  // state 2: the level ends, no scene
    EXPECT_EQ(g_frameState, 0);
    std::string text = log();
    EXPECT_NE(text.find("begin resmanClean()\n"), std::string::npos);
    EXPECT_LT(text.find("end resmanClean()\n"), text.find("begin cpuMainEnd()\n"));
    EXPECT_NE(text.find("end cpuMainEnd()\n"), std::string::npos);
    EXPECT_EQ(dev->sceneCount(), loading + 2);
}

TEST_F(FrameDriver, RestartSkipsResmanCleanButEndsTheLevel) {
    createDevice();
    // Enters the level end directly, without a level start, so the log holds just what this one
    // call writes.
    g_frameState = 2;
    g_gameRestart = 1;
    winOnFrameRender(g_dev, 0, 0, nullptr);
    EXPECT_EQ(g_frameState, 0);
    EXPECT_EQ(log().find("resmanClean()"), std::string::npos);
    EXPECT_NE(log().find("end cpuMainEnd()\n"), std::string::npos);
}

TEST_F(FrameDriver, FailedBeginSceneStillSeesTheLevelChangeAndRestoresDepth) {
    GfxCaps caps = capsWithoutNonPow2();
    createDevice(&caps);
    ASSERT_NE(g_pow2Depth, nullptr);
    GfxSurfaceDesc d = g_pow2Depth->desc();
    // Each side is rounded up to a power of two, so the surface is larger than the screen.
    EXPECT_EQ(d.width, 1024u);
    EXPECT_EQ(d.height, 512u);
    EXPECT_EQ(d.format, GFXFMT_D24S8);
    GfxSurface* screenDepth = g_dev->currentDepthStencil();

    g_frameState = 1;
    g_gameLevelChange = 1;
    // The capture has to begin before the failing frame, because the error text goes to stderr as
    // well as to the log.
    testing::internal::CaptureStderr();
    g_dev->failNextBeginScene();
    winOnFrameRender(g_dev, 0, 0, nullptr);
    std::string debugger = testing::internal::GetCapturedStderr();
    EXPECT_EQ(g_frameState, 2);
    // A scene that failed to begin isn't counted, which lets the next frame below expect exactly
    // 1.
    EXPECT_EQ(g_dev->sceneCount(), 0u);
    EXPECT_EQ(g_dev->currentDepthStencil(), screenDepth);
    EXPECT_NE(debugger.find("BeginScene()"), std::string::npos);
    EXPECT_NE(log().find("err: "), std::string::npos);

    // a scene that begins runs with the power-of-two surface and puts the screen's back
    g_frameState = 1;
    g_gameLevelChange = 0;
    winOnFrameRender(g_dev, 0, 0, nullptr);
    EXPECT_EQ(g_dev->sceneCount(), 1u);
    EXPECT_EQ(g_dev->currentDepthStencil(), screenDepth);
}

TEST_F(FrameDriver, ModeChangeFromTheSettings) {
    createDevice();
    g_frameState = 1;
    g_scrWidth = 800;
    g_scrHeight = 600;
    winOnFrameRender(g_dev, 0, 0, nullptr);
    EXPECT_EQ(g_currentMode.width, 800);
    EXPECT_EQ(g_currentMode.height, 600);
    EXPECT_EQ(g_dev->presentParameters().backBufferWidth, 800u);
    for (const DynamicVertexBuffer& b : g_dynVb) EXPECT_NE(b.vb, nullptr);

    // an unsupported size changes nothing; the frames ask for it once, not every frame
    auto refusals = [&] {
        // Counts the refusal lines in the whole log so far; the search resumes one character past
        // each hit.
        const std::string text = log();
        size_t n = 0;
        for (size_t at = text.find("display mode 1234 x 600 60Hz is not available"); at != std::string::npos;
             at = text.find("display mode 1234 x 600 60Hz is not available", at + 1))
            ++n;
        return n;
    };
    g_scrWidth = 1234;
    // A direct call logs its refusal at once (1). The three frames that follow add one between
    // them (2), because the frame driver remembers the mode it was refused.
    EXPECT_EQ(winChangeDisplayMode(1234, 600, 60), 0);
    EXPECT_EQ(refusals(), 1u);
    for (int i = 0; i < 3; ++i) winOnFrameRender(g_dev, 0, 0, nullptr);
    EXPECT_EQ(g_currentMode.width, 800);
    EXPECT_EQ(refusals(), 2u);
    // another wanted mode is tried, and the refused one again after it
    g_scrWidth = 640;
    g_scrHeight = 480;
    winOnFrameRender(g_dev, 0, 0, nullptr);
    EXPECT_EQ(g_currentMode.width, 640);
    g_scrWidth = 1234;
    g_scrHeight = 600;
    winOnFrameRender(g_dev, 0, 0, nullptr);
    winOnFrameRender(g_dev, 0, 0, nullptr);
    // Going to 640 x 480 made the driver forget the refusal, so the two frames add one more line:
    // 3.
    EXPECT_EQ(refusals(), 3u);
    EXPECT_EQ(g_currentMode.width, 640);
}

TEST_F(FrameDriver, LostAndDestroyedReleaseEverything) {
    GfxCaps caps = capsWithoutNonPow2();
    createDevice(&caps);
    GfxDevice* dev = g_dev;
    u32 baseline = 0;
    winOnDeviceLost(nullptr);
    for (const DynamicVertexBuffer& b : g_dynVb) {
        EXPECT_EQ(b.vb, nullptr);
        EXPECT_NE(b.capacity, 0u);  // records keep capacity and format
    }
    EXPECT_EQ(g_pow2Depth, nullptr);
    // Measured after the loss, so it counts what survives a reset; the next loss must come back to
    // exactly this number.
    baseline = dev->liveResources();
    GfxSurfaceDesc bb = {};
    bb.width = 640;
    bb.height = 480;
    winOnDeviceReset(dev, &bb, nullptr);
    // And the kept vertices, and the flat quads' vertices, indices and layout.
    EXPECT_EQ(dev->liveResources(), baseline + DYNVB_COUNT + 2 + 3);
    winOnDeviceLost(nullptr);
    EXPECT_EQ(dev->liveResources(), baseline);
    winOnDeviceReset(dev, &bb, nullptr);
}

TEST_F(FrameDriver, SoftwareVertexProcessingBelowShaderVersionOneOne) {
    struct Case { u32 vertexShaderVersion; bool software; };
    // The low word holds major and minor version: 0x0100 is 1.0 and still software, 0x0101 is 1.1
    // and the first to run in hardware.
    const Case cases[] = {{0xFFFE0000, true}, {0xFFFE0100, true}, {0xFFFE0101, false}, {0xFFFE0300, false}};
    for (const Case& c : cases) {
        GfxCaps caps = capsWithoutNonPow2();
        caps.textureCaps |= GFXPTEXTURECAPS_NONPOW2CONDITIONAL;
        caps.vertexShaderVersion = c.vertexShaderVersion;
        // Each case needs an empty log, or the line of an earlier case would still be found and
        // both answers would appear true.
        logClose();
        std::remove("orvane_pc.log");
        logOpen("orvane_pc.log", 32768);
        g_log.enabled = 1;
        createDevice(&caps);
        ASSERT_FALSE(HasFatalFailure());
        const u32 usage = GFXUSAGE_WRITEONLY | GFXUSAGE_DYNAMIC | (c.software ? GFXUSAGE_SOFTWAREPROCESSING : 0);
        EXPECT_EQ(g_softwareVp, c.software ? 1 : 0) << std::hex << c.vertexShaderVersion;
        EXPECT_EQ(g_dev->GetSoftwareVertexProcessing(), c.software) << std::hex << c.vertexShaderVersion;
        for (const DynamicVertexBuffer& b : g_dynVb) EXPECT_EQ(b.vb->usage(), usage) << std::hex << b.fvf;
        std::string text = log();
        // The leading newline matters: "no softwarevp" also ends in "softwarevp", so a search
        // without it would match in both cases.
        bool saysSoftware = text.find("\nsoftwarevp\n") != std::string::npos;
        bool saysHardware = text.find("\nno softwarevp\n") != std::string::npos;
        EXPECT_EQ(saysSoftware, c.software) << text;
        EXPECT_EQ(saysHardware, !c.software) << text;
        // Drops this case's device before the next one is created with other caps.
        appShutdown();
    }
}

TEST_F(FrameDriver, ModeChangeSetsScissorViewportAndResizesThePowerOfTwoDepth) {
    GfxCaps caps = capsWithoutNonPow2();
    createDevice(&caps);
    ASSERT_NE(g_pow2Depth, nullptr);
    g_frameState = 1;
    g_scrWidth = 800;
    g_scrHeight = 600;
    winOnFrameRender(g_dev, 0, 0, nullptr);
    ASSERT_EQ(g_currentMode.width, 800);
    // Sized for the new back buffer, not the mode that was current while the device reset.
    ASSERT_NE(g_pow2Depth, nullptr);
    EXPECT_EQ(g_pow2Depth->desc().width, 1024u);
    // 600 is past 512, so the height goes up to 1024; the width stays at 1024 because 800 still
    // fits.
    EXPECT_EQ(g_pow2Depth->desc().height, 1024u);
    GfxRect scissor;
    ASSERT_EQ(g_dev->GetScissorRect(&scissor), HR_OK);
    EXPECT_EQ(scissor.left, 0);
    EXPECT_EQ(scissor.top, 0);
    EXPECT_EQ(scissor.right, 800);
    EXPECT_EQ(scissor.bottom, 600);
    GfxViewport vp;
    ASSERT_EQ(g_dev->GetViewport(&vp), HR_OK);
    EXPECT_EQ(vp.x, 0u);
    EXPECT_EQ(vp.y, 0u);
    EXPECT_EQ(vp.width, 800u);
    EXPECT_EQ(vp.height, 600u);
    EXPECT_EQ(g_state.targetWidth, 800u);
    EXPECT_EQ(g_state.targetHeight, 600u);
    // a scene after the change runs on the new surface and gives the screen's back
    GfxSurface* screenDepth = g_dev->currentDepthStencil();
    winOnFrameRender(g_dev, 0, 0, nullptr);
    EXPECT_EQ(g_dev->currentDepthStencil(), screenDepth);
}

// Filled by the destructors below, as the objects themselves are gone by the time the test looks.
std::vector<int> g_releasedResources;

class TrackedResource : public GfxUnknown {
public:
    explicit TrackedResource(int id) : id_(id) {}
private:
    // Private, so a test can't delete the object or put it on the stack; it has to go through the
    // base class.
    ~TrackedResource() override { g_releasedResources.push_back(id_); }
    int id_;
};

TEST_F(FrameDriver, DestroyedDeviceReleasesTheResourceList) {
    createDevice();
    // Empties the list of anything registered during device creation, leaving the two tracked
    // objects alone in it.
    resmanClean();
    g_releasedResources.clear();
    // The test keeps no pointer and never releases the object; the list does so at shutdown, in
    // the order of registration.
    resmanRegister(new TrackedResource(1));
    resmanRegister(new TrackedResource(2));
    appShutdown();
    EXPECT_EQ(g_releasedResources, (std::vector<int>{1, 2}));
    EXPECT_EQ(resmanCount(), 0);
    EXPECT_EQ(g_skinDecl, nullptr);
}

TEST(Gamma, RampsForBrightnessLevels) {
    u16 ramp[256];
    winGammaRamp(8, ramp);  // neutral
    // 257 spreads a byte over 16 bits: 255 x 257 = 65535. The tolerance of 1 allows for rounding.
    for (int i = 0; i < 256; ++i) EXPECT_NEAR(ramp[i], i * 257, 1) << i;
    EXPECT_EQ(ramp[0], 0);
    EXPECT_EQ(ramp[255], 65535);

    winGammaRamp(0, ramp);  // exponent 1.5: darker
    EXPECT_EQ(ramp[0], 0);
    EXPECT_EQ(ramp[255], 65535);
    // About 23307, against 32896 on the neutral ramp.
    EXPECT_NEAR(ramp[128], std::pow(128.0 / 255.0, 1.5) * 65535.0, 1.0);
    EXPECT_LT(ramp[128], 128 * 257);

    winGammaRamp(16, ramp);  // exponent 0.5: brighter
    // About 32832, against 16448 on the neutral ramp.
    EXPECT_NEAR(ramp[64], std::sqrt(64.0 / 255.0) * 65535.0, 1.0);
    EXPECT_GT(ramp[64], 64 * 257);

    winGammaRamp(-1000, ramp);  // clamped, never wraps
    // An entry that overflowed its 16 bits would show up as a drop from its neighbour.
    for (int i = 1; i < 256; ++i) EXPECT_GE(ramp[i], ramp[i - 1]);
}

TEST_F(FrameDriver, GammaGoesToTheDeviceWithCalibrationWhenOffered) {
    GfxCaps caps = capsWithoutNonPow2();
    caps.caps2 = GFXCAPS2_CANCALIBRATEGAMMA;
    createDevice(&caps);
    winSetGamma(16);
    GfxGammaRamp ramp;
    g_dev->GetGammaRamp(0, &ramp);
    EXPECT_EQ(g_dev->gammaFlags(), GFXSGR_CALIBRATE);
    EXPECT_GT(ramp.green[64], 64 * 257);
    // Red and blue carry the same curve, so the setting changes brightness without tinting the
    // picture.
    EXPECT_EQ(ramp.red[64], ramp.blue[64]);
}

TEST_F(FrameDriver, DisplayModeListFilter) {
    std::vector<GfxDisplayMode> modes = {
        {1024, 768, 100, GFXFMT_X8R8G8B8}, {640, 480, 75, GFXFMT_X8R8G8B8},  {800, 600, 75, GFXFMT_X8R8G8B8},
        {640, 480, 60, GFXFMT_X8R8G8B8},   {720, 480, 60, GFXFMT_X8R8G8B8},  {1600, 1200, 85, GFXFMT_X8R8G8B8},
        {640, 480, 56, GFXFMT_X8R8G8B8},   {800, 600, 60, GFXFMT_R5G6B5},    {1280, 1024, 86, GFXFMT_X8R8G8B8},
    };
    createDevice(nullptr, modes);
    std::vector<std::string> names;
    for (int i = 0; i < winDisplayModeCount(); ++i) names.emplace_back(winDisplayModeName(i));
    // Rates of 56, 86 and 100 Hz fall out while 60, 75 and 85 stay; the 16-bit mode and 720 x 480
    // go too. The rest is sorted by size, then by rate, whatever the adapter's order.
    EXPECT_EQ(names, (std::vector<std::string>{"640 x 480 60Hz", "640 x 480 75Hz", "800 x 600 75Hz",
                                               "1600 x 1200 85Hz"}));

    // an adapter with only 75 and 100 Hz modes offers only the 75 Hz ones
    modes = {{800, 600, 100, GFXFMT_X8R8G8B8}, {800, 600, 75, GFXFMT_X8R8G8B8}, {1024, 768, 100, GFXFMT_X8R8G8B8}};
    appGetGfxSystem()->setModes(modes.data(), static_cast<u32>(modes.size()));
    // The list was built with the device, so new adapter modes show up after a rebuild.
    winBuildDisplayModeList();
    ASSERT_EQ(winDisplayModeCount(), 1);
    EXPECT_STREQ(winDisplayModeName(0), "800 x 600 75Hz");
}

}  // namespace
