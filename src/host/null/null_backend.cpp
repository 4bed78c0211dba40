// The null backend: no window and no screen. The output keeps a software back buffer
// and records every call, so tests can see what reached the "screen".
#include <algorithm>
#include <cstdio>
#include <cstring>

#include "host/common/backend.h"
#include "host/null/null_output.h"

namespace {

std::vector<NullCall> g_calls;
bool g_windowOpen = false;
bool g_failNextOutput = false;
GfxGammaRamp g_identityRamp;

void nullRecord(NullCallKind kind, i32 a = 0, i32 b = 0, i32 c = 0, i32 d = 0) {
    NullCall call = {};
    call.kind = kind;
    call.a = a;
    call.b = b;
    call.c = c;
    call.d = d;
    g_calls.push_back(call);
}

struct NullDepth {
    u32 id;
    u32 width, height;
};

class NullOutput;
NullOutput* g_current = nullptr;

class NullOutput final : public GfxOutput {
public:
    explicit NullOutput(const GfxPresentParameters& pp) {
        for (u32 i = 0; i < 256; ++i)
            gamma_.red[i] = gamma_.green[i] = gamma_.blue[i] = static_cast<u16>(i * 257);
        allocate(pp.backBufferWidth, pp.backBufferHeight);
        nullRecord(NULLCALL_CREATE_OUTPUT, static_cast<i32>(width_), static_cast<i32>(height_));
        g_current = this;
    }
    ~NullOutput() override {
        nullRecord(NULLCALL_DESTROY_OUTPUT);
        if (g_current == this) g_current = nullptr;
    }

    void resize(u32 width, u32 height) override {
        nullRecord(NULLCALL_RESIZE, static_cast<i32>(width), static_cast<i32>(height));
        allocate(width, height);
    }

    void clear(const GfxRect* rect, u32 flags, u32 argb, f32 z, u32 stencil) override {
        GfxRect r = rect ? *rect : GfxRect{0, 0, static_cast<i32>(width_), static_cast<i32>(height_)};
        NullCall call = {NULLCALL_CLEAR, r.left, r.top, r.right, r.bottom, flags, argb, z, stencil, rect != nullptr};
        g_calls.push_back(call);
        i32 x0 = std::max(r.left, 0), y0 = std::max(r.top, 0);
        i32 x1 = std::min(r.right, static_cast<i32>(width_)), y1 = std::min(r.bottom, static_cast<i32>(height_));
        for (i32 y = y0; y < y1; ++y)
            for (i32 x = x0; x < x1; ++x) {
                size_t i = static_cast<size_t>(y) * width_ + static_cast<size_t>(x);
                if (flags & GFXCLEAR_TARGET) colour_[i] = argb;
                if (flags & GFXCLEAR_ZBUFFER) depth_[i] = z;
                if (flags & GFXCLEAR_STENCIL) stencil_[i] = static_cast<u8>(stencil);
            }
    }

    void present() override {
        nullRecord(NULLCALL_PRESENT);
        presented_ = colour_;
        presentedWidth_ = width_;
        presentedHeight_ = height_;
        hasPresented_ = true;
    }

    bool readBackBuffer(u32* pixels, u32 width, u32 height) override {
        if (!hasPresented_ || !pixels || width != presentedWidth_ || height != presentedHeight_) return false;
        std::memcpy(pixels, presented_.data(), presented_.size() * sizeof(u32));
        return true;
    }

    void setGammaRamp(const GfxGammaRamp& ramp) override {
        nullRecord(NULLCALL_SET_GAMMA);
        gamma_ = ramp;
    }

    u32 createDepthSurface(u32 width, u32 height, GfxFormat format) override {
        u32 id = nextDepthId_++;
        depths_.push_back(NullDepth{id, width, height});
        nullRecord(NULLCALL_CREATE_DEPTH, static_cast<i32>(width), static_cast<i32>(height),
                   static_cast<i32>(format), static_cast<i32>(id));
        return id;
    }

    void destroyDepthSurface(u32 id) override {
        nullRecord(NULLCALL_DESTROY_DEPTH, static_cast<i32>(id));
        depths_.erase(std::remove_if(depths_.begin(), depths_.end(),
                                     [id](const NullDepth& d) { return d.id == id; }),
                      depths_.end());
    }

    void setDepthSurface(u32 id) override { nullRecord(NULLCALL_SET_DEPTH, static_cast<i32>(id)); }

    void setViewport(const GfxViewport& vp) override {
        NullCall call = {NULLCALL_SET_VIEWPORT, static_cast<i32>(vp.x), static_cast<i32>(vp.y),
                         static_cast<i32>(vp.width), static_cast<i32>(vp.height), 0, 0, vp.minZ, 0, false};
        g_calls.push_back(call);
    }

    void setScissor(const GfxRect& r) override {
        nullRecord(NULLCALL_SET_SCISSOR, r.left, r.top, r.right, r.bottom);
    }

    const GfxGammaRamp& gamma() const { return gamma_; }
    const u32* colour(u32* w, u32* h) const {
        if (w) *w = width_;
        if (h) *h = height_;
        return colour_.data();
    }

private:
    void allocate(u32 width, u32 height) {
        width_ = width;
        height_ = height;
        size_t n = static_cast<size_t>(width) * height;
        colour_.assign(n, 0xFF000000u);
        depth_.assign(n, 1.0f);
        stencil_.assign(n, 0);
    }

    u32 width_ = 0, height_ = 0;
    std::vector<u32> colour_;
    std::vector<f32> depth_;
    std::vector<u8> stencil_;
    std::vector<u32> presented_;
    u32 presentedWidth_ = 0, presentedHeight_ = 0;
    bool hasPresented_ = false;
    GfxGammaRamp gamma_;
    std::vector<NullDepth> depths_;
    u32 nextDepthId_ = 1;
};

GfxCaps nullDefaultCaps() {
    GfxCaps c = {};
    c.deviceType = GFX_DEVTYPE_HAL;
    c.adapterOrdinal = 0;
    c.caps2 = GFXCAPS2_CANCALIBRATEGAMMA | GFXCAPS2_FULLSCREENGAMMA;
    c.presentationIntervals = 0x80000001u;  // immediate and one
    c.textureCaps = GFXPTEXTURECAPS_POW2 | GFXPTEXTURECAPS_NONPOW2CONDITIONAL;
    c.maxTextureWidth = c.maxTextureHeight = 4096;
    c.maxTextureAspectRatio = 4096;
    c.maxAnisotropy = 16;
    c.maxTextureBlendStages = 8;
    c.maxSimultaneousTextures = 8;
    c.maxActiveLights = 8;
    c.maxUserClipPlanes = 6;
    c.maxVertexBlendMatrices = 4;
    c.maxVertexBlendMatrixIndex = 255;
    c.maxPointSize = 64.0f;
    c.maxPrimitiveCount = 0xFFFFF;
    c.maxVertexIndex = 0xFFFFFF;
    c.maxStreams = 16;
    c.maxStreamStride = 255;
    c.vertexShaderVersion = 0xFFFE0000u | gfxShaderVersion(2, 0);
    c.maxVertexShaderConst = 256;
    c.pixelShaderVersion = 0xFFFF0000u | gfxShaderVersion(2, 0);
    c.numSimultaneousRTs = 1;
    return c;
}

class NullBackend final : public HostBackend {
public:
    const char* name() const override { return "null"; }

    bool openWindow(const char*, i32 width, i32 height) override {
        nullRecord(NULLCALL_OPEN_WINDOW, width, height);
        g_windowOpen = true;
        return true;
    }
    void closeWindow() override {
        nullRecord(NULLCALL_CLOSE_WINDOW);
        g_windowOpen = false;
    }
    void setWindowMode(i32 width, i32 height, bool fullScreen) override {
        nullRecord(NULLCALL_SET_WINDOW_MODE, width, height, fullScreen ? 1 : 0);
    }
    void pumpEvents() override {}  // tests inject messages, key events and input themselves

    void describeAdapter(GfxSystem* system) override {
        static const u32 SIZES[4][2] = {{640, 480}, {800, 600}, {1024, 768}, {1280, 1024}};
        static const u32 RATES[3] = {60, 75, 85};
        GfxDisplayMode modes[12];
        u32 n = 0;
        for (const auto& s : SIZES)
            for (u32 hz : RATES) modes[n++] = GfxDisplayMode{s[0], s[1], hz, GFXFMT_X8R8G8B8};
        system->setModes(modes, n);
        system->setCaps(nullDefaultCaps());
        GfxAdapterIdentifier id = {};
        std::snprintf(id.driver, sizeof id.driver, "orvane_null");
        std::snprintf(id.description, sizeof id.description, "Orvane null graphics device");
        std::snprintf(id.deviceName, sizeof id.deviceName, "null0");
        id.driverVersionHigh = 1;
        system->setIdentifier(id);
        system->setDesktopMode(GfxDisplayMode{640, 480, 60, GFXFMT_X8R8G8B8});
    }

    GfxOutput* createOutput(const GfxPresentParameters& pp) override {
        if (g_failNextOutput) {
            g_failNextOutput = false;
            return nullptr;
        }
        return new NullOutput(pp);
    }
};

}  // namespace

HostBackend* hostNullBackend() {
    static NullBackend backend;
    return &backend;
}

const std::vector<NullCall>& nullOutputCalls() { return g_calls; }
void nullOutputClearCalls() { g_calls.clear(); }

u32 nullOutputCount(NullCallKind kind) {
    return static_cast<u32>(std::count_if(g_calls.begin(), g_calls.end(),
                                          [kind](const NullCall& c) { return c.kind == kind; }));
}

bool nullOutputActive() { return g_current != nullptr; }

const GfxGammaRamp& nullOutputGammaRamp() {
    if (g_current) return g_current->gamma();
    for (u32 i = 0; i < 256; ++i)
        g_identityRamp.red[i] = g_identityRamp.green[i] = g_identityRamp.blue[i] = static_cast<u16>(i * 257);
    return g_identityRamp;
}

const u32* nullOutputBackBuffer(u32* width, u32* height) {
    if (!g_current) {
        if (width) *width = 0;
        if (height) *height = 0;
        return nullptr;
    }
    return g_current->colour(width, height);
}

bool nullWindowOpen() { return g_windowOpen; }
void nullFailNextOutput() { g_failNextOutput = true; }
