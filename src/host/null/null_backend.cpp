// The null backend: no window and no screen. The output keeps a software back buffer
// and records every call, so tests can see what reached the "screen".
#include <algorithm>
#include <cstdio>
#include <cstring>
#include <string>

#include "host/common/backend.h"
#include "host/null/null_output.h"
#include "host/null/null_sound.h"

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

struct NullTexture {
    u32 id;
    u32 width, height, levels, usage;
    GfxFormat format;
    std::vector<std::vector<u32>> targets;  // render targets: one colour buffer per level
    std::vector<std::vector<u8>> uploads;   // other textures: the last upload per level
    std::vector<bool> uploaded;
};

struct NullProgram {
    u32 id;
    std::string name;
    std::vector<GfxUniform> uniforms;
};

std::vector<NullDraw> g_draws;
bool g_failNextTexture = false;
bool g_failNextProgram = false;

u32 levelSize(u32 size, u32 level) {
    u32 s = size >> level;
    return s ? s : 1;
}

// Splits "effect/technique/pass".
void nullSplitProgram(NullDraw& d) {
    const std::string& n = d.program;
    size_t a = n.find('/');
    size_t b = a == std::string::npos ? std::string::npos : n.find('/', a + 1);
    if (b == std::string::npos) {
        d.effect = n;
        return;
    }
    d.effect = n.substr(0, a);
    d.technique = n.substr(a + 1, b - a - 1);
    d.pass = n.substr(b + 1);
}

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
        u32 tw = 0, th = 0;
        std::vector<u32>* colour = currentColour(&tw, &th);
        GfxRect r = rect ? *rect : GfxRect{0, 0, static_cast<i32>(tw), static_cast<i32>(th)};
        NullCall call = {NULLCALL_CLEAR, r.left, r.top, r.right, r.bottom, flags, argb, z, stencil, rect != nullptr};
        g_calls.push_back(call);
        if (colour && (flags & GFXCLEAR_TARGET)) fill(*colour, tw, th, r, argb);
        // Depth and stencil are kept for the back buffer's own surface only.
        if (depthId_ != 0 || (flags & (GFXCLEAR_ZBUFFER | GFXCLEAR_STENCIL)) == 0) return;
        i32 x0 = std::max(r.left, 0), y0 = std::max(r.top, 0);
        i32 x1 = std::min(r.right, static_cast<i32>(width_)), y1 = std::min(r.bottom, static_cast<i32>(height_));
        for (i32 y = y0; y < y1; ++y)
            for (i32 x = x0; x < x1; ++x) {
                size_t i = static_cast<size_t>(y) * width_ + static_cast<size_t>(x);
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

    void setDepthSurface(u32 id) override {
        depthId_ = id;
        nullRecord(NULLCALL_SET_DEPTH, static_cast<i32>(id));
    }

    void setViewport(const GfxViewport& vp) override {
        NullCall call = {NULLCALL_SET_VIEWPORT, static_cast<i32>(vp.x), static_cast<i32>(vp.y),
                         static_cast<i32>(vp.width), static_cast<i32>(vp.height), 0, 0, vp.minZ, 0, false};
        g_calls.push_back(call);
    }

    void setScissor(const GfxRect& r) override {
        nullRecord(NULLCALL_SET_SCISSOR, r.left, r.top, r.right, r.bottom);
    }

    u32 createTexture(const GfxTexture& t) override {
        if (g_failNextTexture) {
            g_failNextTexture = false;
            return 0;
        }
        NullTexture n = {};
        n.id = nextTextureId_++;
        n.width = t.width();
        n.height = t.height();
        n.levels = t.GetLevelCount();
        n.usage = t.usage();
        n.format = t.format();
        if (n.usage & GFXUSAGE_RENDERTARGET) {
            for (u32 l = 0; l < n.levels; ++l)
                n.targets.emplace_back(static_cast<size_t>(levelSize(n.width, l)) * levelSize(n.height, l), 0u);
        }
        n.uploads.resize(n.levels);
        n.uploaded.assign(n.levels, false);
        textures_.push_back(std::move(n));
        NullCall call = {NULLCALL_CREATE_TEXTURE, static_cast<i32>(t.width()), static_cast<i32>(t.height()),
                         static_cast<i32>(t.format()), static_cast<i32>(textures_.back().id), t.usage(), 0, 0, 0, false};
        g_calls.push_back(call);
        return textures_.back().id;
    }

    void destroyTexture(u32 id) override {
        nullRecord(NULLCALL_DESTROY_TEXTURE, static_cast<i32>(id));
        if (targetId_ == id) targetId_ = 0;
        textures_.erase(std::remove_if(textures_.begin(), textures_.end(),
                                       [id](const NullTexture& t) { return t.id == id; }),
                        textures_.end());
    }

    void uploadTexture(u32 id, u32 level, const u8* data, u32 pitch) override {
        nullRecord(NULLCALL_UPLOAD_TEXTURE, static_cast<i32>(id), static_cast<i32>(level));
        NullTexture* t = find(id);
        if (!t || level >= t->levels) return;
        u32 rows = gfxFormatRows(t->format, levelSize(t->height, level));
        t->uploads[level].assign(data, data + static_cast<size_t>(pitch) * rows);
        t->uploaded[level] = true;
    }

    void setRenderTarget(u32 id, u32 level) override {
        targetId_ = id;
        targetLevel_ = level;
        nullRecord(NULLCALL_SET_TARGET, static_cast<i32>(id), static_cast<i32>(level));
    }

    void stretchRect(u32 sourceId, u32 sourceLevel, const GfxRect& s, u32 destId, u32 destLevel,
                     const GfxRect& d, u32 filter) override {
        NullCall call = {NULLCALL_STRETCH, static_cast<i32>(sourceId), static_cast<i32>(destId), 0, 0, filter, 0, 0, 0, false};
        g_calls.push_back(call);
        u32 sw = 0, sh = 0, dw = 0, dh = 0;
        std::vector<u32>* src = colourOf(sourceId, sourceLevel, &sw, &sh);
        std::vector<u32>* dst = colourOf(destId, destLevel, &dw, &dh);
        if (!src || !dst) return;
        const std::vector<u32> from = *src;  // the two may be one buffer
        i32 w = d.right - d.left, h = d.bottom - d.top;
        i32 srcW = s.right - s.left, srcH = s.bottom - s.top;
        for (i32 y = 0; y < h; ++y)
            for (i32 x = 0; x < w; ++x) {
                i32 sx = s.left + static_cast<i32>((static_cast<i64>(x) * srcW) / w);
                i32 sy = s.top + static_cast<i32>((static_cast<i64>(y) * srcH) / h);
                (*dst)[static_cast<size_t>(d.top + y) * dw + static_cast<size_t>(d.left + x)] =
                    from[static_cast<size_t>(sy) * sw + static_cast<size_t>(sx)];
            }
    }

    bool readTarget(u32 id, u32 level, u32* pixels, u32 width, u32 height) override {
        u32 w, h;
        std::vector<u32>* c = colourOf(id, level, &w, &h);
        if (!c || w != width || h != height) return false;
        std::memcpy(pixels, c->data(), c->size() * sizeof(u32));
        return true;
    }

    u32 createProgram(const GfxProgram& program, const GfxProgramDesc&, char* errors, u32 size) override {
        if (g_failNextProgram) {
            g_failNextProgram = false;
            if (errors && size) std::snprintf(errors, size, "null: program refused for a test");
            return 0;
        }
        NullProgram p;
        p.id = nextProgramId_++;
        p.name = program.name();
        p.uniforms.assign(program.uniforms(), program.uniforms() + program.uniformCount());
        programs_.push_back(std::move(p));
        nullRecord(NULLCALL_CREATE_PROGRAM, static_cast<i32>(programs_.back().id));
        return programs_.back().id;
    }

    void destroyProgram(u32 id) override {
        nullRecord(NULLCALL_DESTROY_PROGRAM, static_cast<i32>(id));
        programs_.erase(std::remove_if(programs_.begin(), programs_.end(),
                                       [id](const NullProgram& p) { return p.id == id; }),
                        programs_.end());
    }

    void draw(const GfxDrawCall& c) override {
        NullDraw d = {};
        d.primitive = c.primitive;
        d.primitiveCount = c.primitiveCount;
        d.fvf = c.fvf;
        d.elements.assign(c.elements, c.elements + c.elementCount);
        d.stride = c.stride;
        d.firstVertex = c.firstVertex;
        d.vertexCount = c.vertexCount;
        const u8* from = c.vertices + static_cast<size_t>(c.firstVertex) * c.stride;
        d.vertices.assign(from, from + static_cast<size_t>(c.vertexCount) * c.stride);
        if (c.indices) {
            d.indices.resize(c.indexCount);
            for (u32 i = 0; i < c.indexCount; ++i) {
                if (c.index32) {
                    std::memcpy(&d.indices[i], static_cast<const u8*>(c.indices) + 4 * static_cast<size_t>(i), 4);
                } else {
                    u16 v;
                    std::memcpy(&v, static_cast<const u8*>(c.indices) + 2 * static_cast<size_t>(i), 2);
                    d.indices[i] = v;
                }
            }
        }
        d.baseVertex = c.baseVertex;
        for (u32 i = 0; i < GFX_MAX_TEXTURE_STAGES; ++i) d.textures[i] = c.textures[i];
        if (c.program) {
            d.program = c.program->name();
            d.uniforms.assign(c.program->uniforms(), c.program->uniforms() + c.program->uniformCount());
            nullSplitProgram(d);
        }
        d.constants.assign(c.constants, c.constants + c.constantBytes);
        std::memcpy(d.renderStates, c.renderStates, sizeof d.renderStates);
        std::memcpy(d.samplerStates, c.samplerStates, sizeof d.samplerStates);
        d.viewport = c.viewport;
        d.scissor = c.scissor;
        d.target = targetId_;
        d.targetLevel = targetLevel_;
        d.inScene = c.inScene;
        g_draws.push_back(std::move(d));
        nullRecord(NULLCALL_DRAW, static_cast<i32>(g_draws.size() - 1));
    }

    const GfxGammaRamp& gamma() const { return gamma_; }
    const u32* colour(u32* w, u32* h) const {
        if (w) *w = width_;
        if (h) *h = height_;
        return colour_.data();
    }
    const u32* target(u32 id, u32 level, u32* w, u32* h) {
        std::vector<u32>* c = colourOf(id, level, w, h);
        return c ? c->data() : nullptr;
    }
    const std::vector<u8>* upload(u32 id, u32 level) {
        NullTexture* t = find(id);
        if (!t || level >= t->levels || !t->uploaded[level]) return nullptr;
        return &t->uploads[level];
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

    NullTexture* find(u32 id) {
        for (NullTexture& t : textures_)
            if (t.id == id) return &t;
        return nullptr;
    }

    std::vector<u32>* colourOf(u32 id, u32 level, u32* w, u32* h) {
        if (id == 0) {
            *w = width_;
            *h = height_;
            return &colour_;
        }
        NullTexture* t = find(id);
        if (!t || level >= t->targets.size()) return nullptr;
        *w = levelSize(t->width, level);
        *h = levelSize(t->height, level);
        return &t->targets[level];
    }

    std::vector<u32>* currentColour(u32* w, u32* h) { return colourOf(targetId_, targetLevel_, w, h); }

    static void fill(std::vector<u32>& c, u32 w, u32 h, const GfxRect& r, u32 argb) {
        i32 x0 = std::max(r.left, 0), y0 = std::max(r.top, 0);
        i32 x1 = std::min(r.right, static_cast<i32>(w)), y1 = std::min(r.bottom, static_cast<i32>(h));
        for (i32 y = y0; y < y1; ++y)
            for (i32 x = x0; x < x1; ++x) c[static_cast<size_t>(y) * w + static_cast<size_t>(x)] = argb;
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
    u32 depthId_ = 0;
    std::vector<NullTexture> textures_;
    u32 nextTextureId_ = 1;
    u32 targetId_ = 0, targetLevel_ = 0;
    std::vector<NullProgram> programs_;
    u32 nextProgramId_ = 1;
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
    void pumpEvents() override { nullSoundPump(); }  // tests inject messages, key events and input themselves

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

    SoundOutput* createSoundOutput() override { return nullCreateSoundOutput(); }
};

}  // namespace

HostBackend* hostNullBackend() {
    static NullBackend backend;
    return &backend;
}

const std::vector<NullCall>& nullOutputCalls() { return g_calls; }
void nullOutputClearCalls() {
    g_calls.clear();
    g_draws.clear();
}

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

void nullFailNextTexture() { g_failNextTexture = true; }
void nullFailNextProgram() { g_failNextProgram = true; }

const std::vector<NullDraw>& nullDraws() { return g_draws; }

const u32* nullOutputTarget(u32 textureId, u32 level, u32* width, u32* height) {
    u32 w = 0, h = 0;
    const u32* p = g_current ? g_current->target(textureId, level, &w, &h) : nullptr;
    if (width) *width = p ? w : 0;
    if (height) *height = p ? h : 0;
    return p;
}

const std::vector<u8>* nullOutputTextureLevel(u32 textureId, u32 level) {
    return g_current ? g_current->upload(textureId, level) : nullptr;
}

// ---- Draw records ----------------------------------------------------------------------

const GfxUniform* NullDraw::uniform(const char* name) const {
    for (const GfxUniform& u : uniforms)
        if (std::strcmp(u.name, name) == 0) return &u;
    return nullptr;
}

const f32* NullDraw::floats(const char* name) const {
    const GfxUniform* u = uniform(name);
    if (!u || u->type == GFXUNIFORM_SAMPLER || u->offset + gfxUniformBytes(*u) > constants.size()) return nullptr;
    return reinterpret_cast<const f32*>(constants.data() + u->offset);
}

u32 NullDraw::word(const char* name) const {
    const GfxUniform* u = uniform(name);
    if (!u || u->type == GFXUNIFORM_SAMPLER || u->offset + 4 > constants.size()) return 0;
    u32 v;
    std::memcpy(&v, constants.data() + u->offset, 4);
    return v;
}

const u8* NullDraw::vertex(u32 i) const {
    if (i < firstVertex || i - firstVertex >= vertexCount) return nullptr;
    return vertices.data() + static_cast<size_t>(i - firstVertex) * stride;
}

f32 NullDraw::vertexFloat(u32 i, u32 byteOffset) const {
    const u8* v = vertex(i);
    f32 f = 0.0f;
    if (v && byteOffset + 4 <= stride) std::memcpy(&f, v + byteOffset, 4);
    return f;
}

u32 NullDraw::vertexWord(u32 i, u32 byteOffset) const {
    const u8* v = vertex(i);
    u32 w = 0;
    if (v && byteOffset + 4 <= stride) std::memcpy(&w, v + byteOffset, 4);
    return w;
}
