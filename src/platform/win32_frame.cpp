/*
 * Ties the game to the life of the graphics device: it makes, releases and remakes the device's
 * resources, and runs one step of the game for each render callback. Creation stores the device
 * and its capabilities in globals that the other functions rely on; a loss releases what a reset
 * cannot keep, and the reset makes it again. winOnFrameRender moves through three states, level
 * start, running frames and level end, and then back to the first. While running, it also compares
 * the wanted display mode with the current one and switches through winChangeDisplayMode.
 */
#include "platform/win32_frame.h"

#include "boss/boss.h"
#include "boss/sched.h"
#include "core/gamesetup.h"
#include "core/view.h"
#include "host/app.h"
#include "host/gfx.h"
#include "host/gfxx.h"
#include "platform/win32_cfg.h"
#include "platform/win32_dl.h"
#include "platform/win32_em.h"
#include "platform/win32_fx.h"
#include "platform/win32_gfxstate.h"
#include "platform/win32_log.h"
#include "platform/win32_resman.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <string>
#include <vector>

// A null vb means the buffer has to be made; the other fields may still describe the one released
// before.
DynamicVertexBuffer g_dynVb[DYNVB_COUNT];
GfxSystem* g_d3d;
GfxDevice* g_dev;
HostWindow* g_hwnd;
GfxCaps g_caps;
GfxAdapterIdentifier g_adapterId;
GfxVertexDeclaration* g_skinDecl;
// Exists only on devices without conditional non-power-of-two textures, where render textures are
// rounded up and can outgrow the screen's own depth surface.
GfxSurface* g_pow2Depth;
// Read by winDynVbCreate for the buffer usage, so setVertexProcessing has to run before the first
// buffers are made.
u8 g_softwareVp;
// 0 starts a level, 1 runs frames, 2 ends the level.
i32 g_frameState;

static void frameNoMeshes() {}
// Starts as a function that does nothing, so it can be called without a null test.
void (*g_frameReleaseMeshes)() = frameNoMeshes;
DisplayMode g_currentMode = {640, 480, 60};

namespace {

const char* const FRAME_FILE = "win32_frame.cpp";

// The capacity counts vertices, not bytes; winDynVbCreate multiplies it by the stride of the
// vertex format.
struct DynVbLayout { u32 capacity, fvf; };
const DynVbLayout DYNVB_LAYOUT[DYNVB_COUNT] = {
    {20000, 0x002},   {20000, 0x004},   {20000, 0x042},   {20000, 0x044},   {20000, 0x102},
    {20000, 0x104},   {20000, 0x142},   {20000, 0x144},   {20000, 0x10102}, {20000, 0x10104},
    {20000, 0x10142}, {20000, 0x10144}, {10000, 0x112},   {10000, 0x152},
};
// Indices into DYNVB_LAYOUT in the order the buffers are made on a new device. A reset makes them
// in plain index order, and each keeps its index either way.
const int DYNVB_CREATE_ORDER[DYNVB_COUNT] = {6, 2, 4, 0, 7, 3, 5, 1, 11, 9, 10, 8, 12, 13};

constexpr u32 SKIN_FVF = 0x8116;

struct DisplayModeEntry {
    std::string name;
    i32 width, height, refresh;
};
std::vector<DisplayModeEntry> s_modes;
// The last mode the settings asked for that the adapter refused: asked for again only when
// the settings ask for another mode or a new device comes.
DisplayMode s_refusedMode = {-1, -1, -1};

// The refresh rate counts too: 800 x 600 at 60 Hz and at 75 Hz are different modes.
bool sameMode(const DisplayMode& a, const DisplayMode& b) {
    return a.width == b.width && a.height == b.height && a.refresh == b.refresh;
}

void logStep(const char* what, int line, const char* step) {
    char text[256];
    std::snprintf(text, sizeof text, "%s:%d %s %s\n", FRAME_FILE, line, what, step);
    winLogWrite(text);
}

bool hasConditionalNonPow2() { return (g_caps.textureCaps & GFXPTEXTURECAPS_NONPOW2CONDITIONAL) != 0; }

// Rounds up to a power of two: 640 gives 1024, 512 stays 512 and 0 gives 1. The upper limit stops
// the shift from reaching 0, which would loop for ever.
u32 nextPow2(u32 v) {
    u32 p = 1;
    while (p < v && p < 0x80000000u) p <<= 1;
    return p;
}

void setVertexProcessing() {
    // Only the low 16 bits take part, which hold the version number; the upper half of a shader
    // version is a type tag.
    bool software = (g_caps.vertexShaderVersion & 0xFFFF) < gfxShaderVersion(1, 1);
    if (software) {
        logPrintf("softwarevp\n");
        WIN_CHECK(g_dev->SetSoftwareVertexProcessing(true));
    } else {
        WIN_CHECK(g_dev->SetSoftwareVertexProcessing(false));
        logPrintf("no softwarevp\n");
    }
    g_softwareVp = software ? 1 : 0;
}

void releaseDynVbs() {
    for (DynamicVertexBuffer& b : g_dynVb)
        if (b.vb) {
            b.vb->Release();
            b.vb = nullptr;
        }
}

template <class T> void releaseRef(T*& p) {
    if (p) {
        p->Release();
        p = nullptr;
    }
}

}  // namespace

// Makes the buffer unless one with the same capacity and format exists, so it can be called again
// at no cost. A new buffer starts fresh with its cursor at 0. With a stride of 24, 20000 vertices
// take 480000 bytes.
void winDynVbCreate(DynamicVertexBuffer* record, u32 capacity, u32 fvf) {
    if (record->vb && record->capacity == capacity && record->fvf == fvf) return;
    releaseRef(record->vb);
    record->fresh = 1;
    record->cursor = 0;
    record->capacity = capacity;
    record->fvf = fvf;
    record->stride = gfxxFvfVertexSize(fvf);
    u32 usage = GFXUSAGE_WRITEONLY | GFXUSAGE_DYNAMIC | (g_softwareVp ? GFXUSAGE_SOFTWAREPROCESSING : 0);
    // Buffers in the default pool do not survive a device reset, which is why winOnDeviceLost
    // releases them.
    WIN_CHECK(g_dev->CreateVertexBuffer(record->stride * capacity, usage, fvf, GFXPOOL_DEFAULT, &record->vb));
}

HResult winOnDeviceCreated(GfxDevice* device, const GfxSurfaceDesc*, void*) {
    logPrintf("settings %s\n", appDeviceSettingsText(appGetDeviceSettings()));
    dlInit();
    g_d3d = appGetGfxSystem();
    // Stored without taking a reference; winOnDeviceDestroyed likewise only clears the pointer.
    g_dev = device;
    // A new device may accept a mode that the last one refused.
    s_refusedMode = {-1, -1, -1};
    g_hwnd = appGetWindow();
    WIN_CHECK(g_dev->GetDeviceCaps(&g_caps));
    WIN_CHECK(g_d3d->GetAdapterIdentifier(g_caps.adapterOrdinal, 0, &g_adapterId));

    GfxVertexElement decl[GFX_MAX_DECL_LENGTH];
    WIN_CHECK(gfxxDeclaratorFromFvf(SKIN_FVF, decl));
    WIN_CHECK(g_dev->CreateVertexDeclaration(decl, &g_skinDecl));

    winLogAdapterInfo(&g_adapterId, &g_caps);
    // Must come after the capabilities are read and before the buffers are made, since it sets
    // g_softwareVp from the former for the latter.
    setVertexProcessing();
    fxInit();
    for (int i : DYNVB_CREATE_ORDER) winDynVbCreate(&g_dynVb[i], DYNVB_LAYOUT[i].capacity, DYNVB_LAYOUT[i].fvf);
    dlKeptCreate();
    dlFlatCreate();
    dlMakeLayouts();
    for (int i = 0; i < DYNVB_COUNT; ++i)
        logPrintf("vb %d %08x\n", i, static_cast<u32>(reinterpret_cast<uptr>(g_dynVb[i].vb)));
    winBuildDisplayModeList();
    return HR_OK;
}

// Makes again what winOnDeviceLost released, then restores the settings. Buffers that still exist
// with the same layout are kept.
HResult winOnDeviceReset(GfxDevice*, const GfxSurfaceDesc* backBuffer, void*) {
    for (int i = 0; i < DYNVB_COUNT; ++i) winDynVbCreate(&g_dynVb[i], DYNVB_LAYOUT[i].capacity, DYNVB_LAYOUT[i].fvf);
    dlKeptCreate();
    dlFlatCreate();
    fxOnResetDevice();
    emRecreateRenderTextures();
    if (!hasConditionalNonPow2()) {
        // Sized from the back buffer being reset: during a mode change the current mode
        // still holds the old size.
        releaseRef(g_pow2Depth);
        // Both sides are rounded up, so a 640 x 480 back buffer gets a 1024 x 512 depth surface.
        WIN_CHECK(g_dev->CreateDepthStencilSurface(nextPow2(backBuffer->width), nextPow2(backBuffer->height),
                                                   GFXFMT_D24S8, 0, 0, true, &g_pow2Depth));
    }
    setVertexProcessing();
    winSetGamma(g_hwBrightness);
    // A reset puts the device's render states back to their defaults, so the game's own are
    // applied again here.
    gfxstateApplyAll();
    return HR_OK;
}

// The device cannot be reset while default-pool resources are still held, so anything new made in
// that pool needs its release here and its creation in winOnDeviceReset.
void winOnDeviceLost(void*) {
    fxOnLostDevice();
    emReleaseRenderTextures();
    releaseDynVbs();
    dlKeptRelease();
    dlFlatRelease();
    releaseRef(g_pow2Depth);
}

void winOnDeviceDestroyed(void*) {
    if (g_dev) {
        // Unbinding both stages first drops the device's own references to textures that are about
        // to be released.
        WIN_CHECK(g_dev->SetTexture(0, nullptr));
        WIN_CHECK(g_dev->SetTexture(1, nullptr));
    }
    releaseDynVbs();
    dlKeptRelease();
    dlFlatRelease();
    emLevelEnd();
    fxReleaseAll();
    resmanClean();
    g_frameReleaseMeshes();
    releaseRef(g_skinDecl);
    // Cleared last, after the release calls above have had their chance to use it.
    g_dev = nullptr;
}

void winOnFrameRender(GfxDevice*, f64, f32, void*) {
    switch (g_frameState) {
    // This callback draws nothing; the first frame of the level comes with the next one.
    case 0:
        logStep("begin", __LINE__, "cpuMainInit()");
        cpuMainInit();
        logStep("end", __LINE__, "cpuMainInit()");
        g_frameState = 1;
        break;
    case 1: {
        // Marks each dynamic buffer as fresh again at the start of every frame.
        for (DynamicVertexBuffer& b : g_dynVb) b.fresh = 1;
        GfxSurface* savedDepth = nullptr;
        if (!hasConditionalNonPow2() && g_pow2Depth) {
            // Getting the surface adds a reference, which the Release after the scene gives back.
            WIN_CHECK(g_dev->GetDepthStencilSurface(&savedDepth));
            WIN_CHECK(g_dev->SetDepthStencilSurface(g_pow2Depth));
        }
        // When the scene cannot begin, bossFrame is skipped and the game does not advance in this
        // callback.
        if (hrSucceeded(WIN_CHECK(g_dev->BeginScene()))) {
            bossFrame();
            WIN_CHECK(g_dev->EndScene());
        }
        // Put the screen's depth surface back also when the scene did not begin.
        if (savedDepth) {
            WIN_CHECK(g_dev->SetDepthStencilSurface(savedDepth));
            savedDepth->Release();
        }
        // Handled after the scene has ended and the depth surface is back, because a mode change
        // can reset the device. A refused mode is remembered, so it is not tried again on every
        // frame.
        const DisplayMode wanted = {g_scrWidth, g_scrHeight, g_scrHz};
        if (!sameMode(wanted, g_currentMode) && !sameMode(wanted, s_refusedMode)) {
            if (winChangeDisplayMode(wanted.width, wanted.height, wanted.refresh))
                s_refusedMode = {-1, -1, -1};
            else
                s_refusedMode = wanted;
        }
        if (g_gameLevelChange) g_frameState = 2;
        break;
    }
    case 2:
        // A restart keeps the loaded resources and meshes; any other level change clears them
        // before cpuMainEnd runs.
        if (!g_gameRestart) {
            logStep("begin", __LINE__, "resmanClean()");
            resmanClean();
            g_frameReleaseMeshes();
            logStep("end", __LINE__, "resmanClean()");
        }
        logStep("begin", __LINE__, "cpuMainEnd()");
        cpuMainEnd();
        logStep("end", __LINE__, "cpuMainEnd()");
        g_frameState = 0;
        break;
    }
}

// Returns 0 for a size that is not positive, a negative refresh rate or a refused mode, with the
// current mode left as it was. On success the stored state and the device are changed together, so
// that g_state keeps matching what the device has.
i32 winChangeDisplayMode(i32 width, i32 height, i32 refresh) {
    if (width <= 0 || height <= 0 || refresh < 0 ||
        hrFailed(appChangeDisplayMode(static_cast<u32>(width), static_cast<u32>(height), static_cast<u32>(refresh)))) {
        logPrintf("display mode %d x %d %dHz is not available\n", width, height, refresh);
        return 0;
    }
    g_currentMode = {width, height, refresh};
    g_state.targetWidth = static_cast<u32>(width);
    g_state.targetHeight = static_cast<u32>(height);
    GfxRect scissor = {0, 0, width, height};
    WIN_CHECK(g_dev->SetScissorRect(&scissor));
    g_state.scissor[0] = g_state.scissor[1] = 0;
    g_state.scissor[2] = static_cast<u32>(width);
    g_state.scissor[3] = static_cast<u32>(height);
    // The depth range runs from the offset to offset plus scale, so a scale of 1 and an offset of
    // 0 give 0..1.
    GfxViewport vp = {0, 0, static_cast<u32>(width), static_cast<u32>(height), g_state.depthOffset,
                      g_state.depthOffset + g_state.depthScale};
    WIN_CHECK(g_dev->SetViewport(&vp));
    g_state.curViewport = vp;
    // The views are set up again only now, once the new target size is in g_state.
    viewInit();
    viewReset();
    bossScreenResized(width, height);
    return 1;
}

// Fills one channel's ramp with a power curve. Level 8 gives exponent 1, a straight line; level 0
// gives 1.5, which darkens the middle: entry 128 drops from about 32896 to about 23306. Levels
// above 8 brighten.
void winGammaRamp(i32 level, u16 out[256]) {
    f32 g = static_cast<f32>(8 - level) * 0.0625f + 1.0f;
    for (int i = 0; i < 256; ++i) {
        f32 v = std::pow(static_cast<f32>(i) / 255.0f, g) * 65535.0f;
        // NaN is the one value unequal to itself. It has to go before the clamp, which would let
        // it through to a conversion with no defined result.
        if (!(v == v)) v = 0.0f;
        v = std::clamp(v, 0.0f, 65535.0f);
        out[i] = static_cast<u16>(v);
    }
}

// Uses one curve for red, green and blue, and asks for calibration only where the device offers
// it.
void winSetGamma(i32 level) {
    GfxGammaRamp ramp;
    winGammaRamp(level, ramp.red);
    std::copy(ramp.red, ramp.red + 256, ramp.green);
    std::copy(ramp.red, ramp.red + 256, ramp.blue);
    u32 flags = (g_caps.caps2 & GFXCAPS2_CANCALIBRATEGAMMA) ? GFXSGR_CALIBRATE : GFXSGR_NO_CALIBRATION;
    g_dev->SetGammaRamp(0, flags, &ramp);
}

void winBuildDisplayModeList() {
    // Emptied first, so a failed desktop query leaves an empty list instead of an old one.
    s_modes.clear();
    GfxDisplayMode desktop;
    if (hrFailed(WIN_CHECK(g_d3d->GetAdapterDisplayMode(0, &desktop)))) return;
    static const i32 SIZES[][2] = {{640, 480}, {800, 600}, {1024, 768}, {1280, 1024}, {1600, 1200}};
    u32 count = g_d3d->GetAdapterModeCount(0, desktop.format);
    for (u32 i = 0; i < count; ++i) {
        GfxDisplayMode m;
        if (hrFailed(WIN_CHECK(g_d3d->EnumAdapterModes(0, desktop.format, i, &m)))) continue;
        // Keeps refresh rates from 60 to 85 Hz, both included; a mode must also match one of the
        // five sizes exactly.
        if (m.refreshRate < 60 || m.refreshRate > 85) continue;
        bool listed = std::any_of(std::begin(SIZES), std::end(SIZES), [&](const i32* s) {
            return static_cast<u32>(s[0]) == m.width && static_cast<u32>(s[1]) == m.height;
        });
        if (!listed) continue;
        char name[64];
        std::snprintf(name, sizeof name, "%d x %d %dHz", m.width, m.height, m.refreshRate);
        s_modes.push_back({name, static_cast<i32>(m.width), static_cast<i32>(m.height), static_cast<i32>(m.refreshRate)});
    }
    // Orders by width, then height, then refresh rate: 800 x 600 60Hz, 800 x 600 75Hz, 1024 x 768
    // 60Hz.
    std::stable_sort(s_modes.begin(), s_modes.end(), [](const DisplayModeEntry& a, const DisplayModeEntry& b) {
        if (a.width != b.width) return a.width < b.width;
        if (a.height != b.height) return a.height < b.height;
        return a.refresh < b.refresh;
    });
}

i32 winDisplayModeCount() { return static_cast<i32>(s_modes.size()); }

// The text belongs to the list, so the pointer holds only until winBuildDisplayModeList runs
// again. An index outside the list gives an empty string.
const char* winDisplayModeName(i32 index) {
    if (index < 0 || index >= winDisplayModeCount()) return "";
    return s_modes[static_cast<size_t>(index)].name.c_str();
}
