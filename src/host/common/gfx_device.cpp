// The graphics device: reference-counted resources, scenes, clears, presentation,
// gamma, depth-stencil surfaces, and the adapter description (GfxSystem).
#include <cstring>
#include <new>

#include "host/common/backend.h"
#include "host/gfx.h"
#include "host/gfxx.h"

namespace {

constexpr u32 GFX_SURFACE_TYPE = 1;
constexpr u32 GFXRS_SCISSORTESTENABLE = 174;
constexpr u32 MAX_TEXTURE_STAGES = 8;

GfxRect gfxIntersect(const GfxRect& a, const GfxRect& b) {
    GfxRect r;
    r.left = a.left > b.left ? a.left : b.left;
    r.top = a.top > b.top ? a.top : b.top;
    r.right = a.right < b.right ? a.right : b.right;
    r.bottom = a.bottom < b.bottom ? a.bottom : b.bottom;
    return r;
}

bool gfxRectEmpty(const GfxRect& r) { return r.right <= r.left || r.bottom <= r.top; }

bool gfxRectEqual(const GfxRect& a, const GfxRect& b) {
    return a.left == b.left && a.top == b.top && a.right == b.right && a.bottom == b.bottom;
}

GfxSurfaceDesc gfxDepthDesc(u32 width, u32 height, GfxFormat format, u32 ms, u32 msq) {
    GfxSurfaceDesc d = {};
    d.format = format;
    d.type = GFX_SURFACE_TYPE;
    d.usage = GFXUSAGE_DEPTHSTENCIL;
    d.pool = GFXPOOL_DEFAULT;
    d.multiSampleType = ms;
    d.multiSampleQuality = msq;
    d.width = width;
    d.height = height;
    return d;
}

}  // namespace

u32 gfxFormatBits(GfxFormat f) {
    switch (f) {
    case GFXFMT_A8R8G8B8: case GFXFMT_X8R8G8B8: case GFXFMT_D24S8: return 32;
    case GFXFMT_R5G6B5: case GFXFMT_X1R5G5B5: case GFXFMT_A1R5G5B5: case GFXFMT_A4R4G4B4:
    case GFXFMT_D16: return 16;
    case GFXFMT_A8: case GFXFMT_L8: return 8;
    case GFXFMT_DXT1: return 4;
    case GFXFMT_DXT3: case GFXFMT_DXT5: return 8;
    default: return 0;
    }
}

// ---- Resources -------------------------------------------------------------------------

u32 GfxUnknown::Release() {
    if (refs_ == 0) return 0;
    u32 left = --refs_;
    if (left == 0) delete this;
    return left;
}

GfxUnknown::~GfxUnknown() {
    if (device_) device_->untrackResource(this);
}

GfxVertexBuffer::GfxVertexBuffer(u32 length, u32 usage, u32 fvf, GfxPool pool)
    : length_(length), usage_(usage), fvf_(fvf), pool_(pool) {}

GfxVertexBuffer::~GfxVertexBuffer() { delete[] data_; }

HResult GfxVertexBuffer::Lock(u32 offset, u32 size, void** data, u32 flags) {
    if (!data) return HR_GFX_INVALIDCALL;
    *data = nullptr;
    if (locked_) return HR_GFX_INVALIDCALL;
    if ((flags & GFXLOCK_DISCARD) && (flags & GFXLOCK_NOOVERWRITE)) return HR_GFX_INVALIDCALL;
    // size 0: from the offset to the end of the buffer.
    u64 end = size == 0 ? length_ : static_cast<u64>(offset) + size;
    if (offset >= length_ || end > length_) return HR_GFX_INVALIDCALL;
    locked_ = true;
    ++locks_;
    lastFlags_ = flags;
    *data = data_ + offset;
    return HR_OK;
}

HResult GfxVertexBuffer::Unlock() {
    if (!locked_) return HR_GFX_INVALIDCALL;
    locked_ = false;
    return HR_OK;
}

GfxSurface::~GfxSurface() {
    if (!implicit_ && device_ && device_->output_ && backendId_ != 0)
        device_->output_->destroyDepthSurface(backendId_);
}

// ---- The device ------------------------------------------------------------------------

GfxDevice::GfxDevice(GfxOutput* output, const GfxCaps& caps, const GfxPresentParameters& pp,
                     u32 behaviorFlags)
    : output_(output), caps_(caps), pp_(pp), behavior_(behaviorFlags) {
    softwareVp_ = (behaviorFlags & GFX_CREATE_SOFTWARE_VERTEXPROCESSING) != 0;
    for (u32 i = 0; i < 256; ++i) {
        u16 v = static_cast<u16>(i * 257);
        gamma_.red[i] = gamma_.green[i] = gamma_.blue[i] = v;
    }
    autoDepth_ = new GfxSurface(gfxDepthDesc(pp.backBufferWidth, pp.backBufferHeight,
                                             GFXFMT_D24S8, pp.multiSampleType,
                                             pp.multiSampleQuality));
    autoDepth_->implicit_ = true;
    autoDepth_->backendId_ = 0;
    depth_ = autoDepth_;
    depth_->AddRef();
    viewport_ = GfxViewport{0, 0, pp.backBufferWidth, pp.backBufferHeight, 0.0f, 1.0f};
    scissor_ = GfxRect{0, 0, static_cast<i32>(pp.backBufferWidth), static_cast<i32>(pp.backBufferHeight)};
}

GfxDevice::~GfxDevice() {
    for (GfxUnknown*& t : textures_) {
        if (t) t->Release();
        t = nullptr;
    }
    if (depth_) depth_->Release();
    depth_ = nullptr;
    if (autoDepth_) autoDepth_->Release();
    autoDepth_ = nullptr;
    // Leaked resources outlive the device: they must not reach back into it.
    for (GfxUnknown* r = liveList_; r;) {
        GfxUnknown* next = r->liveNext_;
        r->device_ = nullptr;
        r->liveNext_ = r->livePrev_ = nullptr;
        r = next;
    }
    liveList_ = nullptr;
    live_ = 0;
}

void GfxDevice::trackResource(GfxUnknown* r) {
    if (!r || r->device_) return;
    r->device_ = this;
    r->livePrev_ = nullptr;
    r->liveNext_ = liveList_;
    if (liveList_) liveList_->livePrev_ = r;
    liveList_ = r;
    ++live_;
}

void GfxDevice::untrackResource(GfxUnknown* r) {
    if (r->livePrev_) r->livePrev_->liveNext_ = r->liveNext_;
    else if (liveList_ == r) liveList_ = r->liveNext_;
    else return;  // not on the list
    if (r->liveNext_) r->liveNext_->livePrev_ = r->livePrev_;
    r->liveNext_ = r->livePrev_ = nullptr;
    r->device_ = nullptr;
    --live_;
}

HResult GfxDevice::BeginScene() {
    if (failBegin_) {
        failBegin_ = false;
        return HR_E_FAIL;
    }
    if (inScene_) return HR_GFX_INVALIDCALL;
    inScene_ = true;
    ++scenes_;
    return HR_OK;
}

HResult GfxDevice::EndScene() {
    if (!inScene_) return HR_GFX_INVALIDCALL;
    inScene_ = false;
    return HR_OK;
}

HResult GfxDevice::Present() {
    if (inScene_) return HR_GFX_INVALIDCALL;
    ++presents_;
    if (output_) output_->present();
    return HR_OK;
}

HResult GfxDevice::Clear(u32 count, const GfxRect* rects, u32 flags, u32 argb, f32 z, u32 stencil) {
    constexpr u32 ALL = GFXCLEAR_TARGET | GFXCLEAR_ZBUFFER | GFXCLEAR_STENCIL;
    if ((flags & ALL) == 0 || (flags & ~ALL) != 0) return HR_GFX_INVALIDCALL;
    if (count > 0 && !rects) return HR_GFX_INVALIDCALL;
    if ((flags & (GFXCLEAR_ZBUFFER | GFXCLEAR_STENCIL)) && !depth_) return HR_GFX_INVALIDCALL;
    if ((flags & GFXCLEAR_STENCIL) && depth_->desc().format != GFXFMT_D24S8) return HR_GFX_INVALIDCALL;
    if (!output_) return HR_OK;

    const GfxRect whole = {0, 0, static_cast<i32>(pp_.backBufferWidth), static_cast<i32>(pp_.backBufferHeight)};
    GfxRect vp = {static_cast<i32>(viewport_.x), static_cast<i32>(viewport_.y),
                  static_cast<i32>(viewport_.x + viewport_.width),
                  static_cast<i32>(viewport_.y + viewport_.height)};
    GfxRect clip = gfxIntersect(whole, vp);
    if (renderStates_[GFXRS_SCISSORTESTENABLE]) clip = gfxIntersect(clip, scissor_);

    if (count == 0) {
        if (gfxRectEqual(clip, whole)) output_->clear(nullptr, flags, argb, z, stencil);
        else if (!gfxRectEmpty(clip)) output_->clear(&clip, flags, argb, z, stencil);
        return HR_OK;
    }
    for (u32 i = 0; i < count; ++i) {
        GfxRect r = gfxIntersect(clip, rects[i]);
        if (!gfxRectEmpty(r)) output_->clear(&r, flags, argb, z, stencil);
    }
    return HR_OK;
}

void GfxDevice::SetGammaRamp(u32, u32 flags, const GfxGammaRamp* ramp) {
    if (!ramp) return;
    gamma_ = *ramp;
    gammaFlags_ = flags;
    if (output_) output_->setGammaRamp(gamma_);
}

void GfxDevice::GetGammaRamp(u32, GfxGammaRamp* ramp) const {
    if (ramp) *ramp = gamma_;
}

HResult GfxDevice::CreateVertexBuffer(u32 length, u32 usage, u32 fvf, GfxPool pool, GfxVertexBuffer** out) {
    if (!out) return HR_GFX_INVALIDCALL;
    *out = nullptr;
    if (length == 0 || (fvf != 0 && length < gfxxFvfVertexSize(fvf))) return HR_GFX_INVALIDCALL;
    u8* data = new (std::nothrow) u8[length]();
    if (!data) return HR_GFX_OUTOFVIDMEM;
    GfxVertexBuffer* vb = new GfxVertexBuffer(length, usage, fvf, pool);
    vb->data_ = data;
    trackResource(vb);
    *out = vb;
    return HR_OK;
}

HResult GfxDevice::CreateVertexDeclaration(const GfxVertexElement* elements, GfxVertexDeclaration** out) {
    if (!out) return HR_GFX_INVALIDCALL;
    *out = nullptr;
    if (!elements) return HR_GFX_INVALIDCALL;
    u32 n = 0;
    while (n < GFX_MAX_DECL_LENGTH && elements[n].stream != 0xFF) ++n;
    if (n == GFX_MAX_DECL_LENGTH) return HR_GFX_INVALIDCALL;  // no end marker
    GfxVertexDeclaration* decl = new GfxVertexDeclaration();
    std::memcpy(decl->elements_, elements, (n + 1) * sizeof(GfxVertexElement));
    decl->count_ = n;
    trackResource(decl);
    *out = decl;
    return HR_OK;
}

HResult GfxDevice::CreateDepthStencilSurface(u32 width, u32 height, GfxFormat format, u32 multiSample,
                                             u32 multiSampleQuality, bool, GfxSurface** out) {
    if (!out) return HR_GFX_INVALIDCALL;
    *out = nullptr;
    if (width == 0 || height == 0) return HR_GFX_INVALIDCALL;
    if (format != GFXFMT_D24S8 && format != GFXFMT_D16) return HR_GFX_INVALIDCALL;
    static u32 s_detachedIds = 0;  // a device without an output still hands out distinct ids
    u32 id = output_ ? output_->createDepthSurface(width, height, format) : ++s_detachedIds;
    if (id == GFX_OUTPUT_NO_DEPTH || id == 0) return HR_GFX_OUTOFVIDMEM;
    GfxSurface* s = new GfxSurface(gfxDepthDesc(width, height, format, multiSample, multiSampleQuality));
    s->backendId_ = id;
    trackResource(s);
    *out = s;
    return HR_OK;
}

HResult GfxDevice::GetDepthStencilSurface(GfxSurface** out) {
    if (!out) return HR_GFX_INVALIDCALL;
    *out = depth_;
    if (!depth_) return HR_GFX_NOTFOUND;
    depth_->AddRef();
    return HR_OK;
}

HResult GfxDevice::SetDepthStencilSurface(GfxSurface* surface) {
    if (surface == depth_) return HR_OK;
    if (surface) surface->AddRef();
    GfxSurface* old = depth_;
    depth_ = surface;
    if (output_) output_->setDepthSurface(surface ? surface->backendId_ : GFX_OUTPUT_NO_DEPTH);
    if (old) old->Release();
    return HR_OK;
}

HResult GfxDevice::SetSoftwareVertexProcessing(bool software) {
    if (!(behavior_ & GFX_CREATE_MIXED_VERTEXPROCESSING)) {
        // Only a mixed device can switch; the others stay what they were made.
        return software == softwareVp_ ? HR_OK : HR_GFX_INVALIDCALL;
    }
    softwareVp_ = software;
    return HR_OK;
}

HResult GfxDevice::SetScissorRect(const GfxRect* rect) {
    if (!rect) return HR_GFX_INVALIDCALL;
    scissor_ = *rect;
    if (output_) output_->setScissor(scissor_);
    return HR_OK;
}

HResult GfxDevice::SetViewport(const GfxViewport* vp) {
    if (!vp) return HR_GFX_INVALIDCALL;
    viewport_ = *vp;
    if (output_) output_->setViewport(viewport_);
    return HR_OK;
}

HResult GfxDevice::SetRenderState(u32 state, u32 value) {
    if (state >= 256) return HR_GFX_INVALIDCALL;
    renderStates_[state] = value;
    return HR_OK;
}

HResult GfxDevice::SetTexture(u32 stage, GfxUnknown* texture) {
    if (stage >= MAX_TEXTURE_STAGES) return HR_GFX_INVALIDCALL;
    if (textures_[stage] == texture) return HR_OK;
    if (texture) texture->AddRef();
    GfxUnknown* old = textures_[stage];
    textures_[stage] = texture;
    if (old) old->Release();
    return HR_OK;
}

void GfxDevice::resetBackBuffer(const GfxPresentParameters& pp) {
    pp_ = pp;
    autoDepth_->desc_ = gfxDepthDesc(pp.backBufferWidth, pp.backBufferHeight, GFXFMT_D24S8,
                                     pp.multiSampleType, pp.multiSampleQuality);
    if (output_) output_->resize(pp.backBufferWidth, pp.backBufferHeight);
    // A reset makes the back buffer's own depth surface current again.
    SetDepthStencilSurface(autoDepth_);
    viewport_ = GfxViewport{0, 0, pp.backBufferWidth, pp.backBufferHeight, 0.0f, 1.0f};
    scissor_ = GfxRect{0, 0, static_cast<i32>(pp.backBufferWidth), static_cast<i32>(pp.backBufferHeight)};
    if (output_) {
        output_->setViewport(viewport_);
        output_->setScissor(scissor_);
    }
}

bool GfxDevice::readBackBuffer(u32* pixels, u32 width, u32 height) const {
    return output_ && pixels && output_->readBackBuffer(pixels, width, height);
}

// ---- Adapters --------------------------------------------------------------------------

u32 GfxSystem::GetAdapterModeCount(u32 adapter, GfxFormat format) const {
    if (adapter != 0) return 0;
    u32 n = 0;
    for (u32 i = 0; i < modeCount_; ++i)
        if (modes_[i].format == format) ++n;
    return n;
}

HResult GfxSystem::EnumAdapterModes(u32 adapter, GfxFormat format, u32 index, GfxDisplayMode* mode) const {
    if (adapter != 0 || !mode) return HR_GFX_INVALIDCALL;
    for (u32 i = 0; i < modeCount_; ++i)
        if (modes_[i].format == format && index-- == 0) {
            *mode = modes_[i];
            return HR_OK;
        }
    return HR_GFX_INVALIDCALL;
}

HResult GfxSystem::GetAdapterDisplayMode(u32 adapter, GfxDisplayMode* mode) const {
    if (adapter != 0 || !mode) return HR_GFX_INVALIDCALL;
    *mode = desktop_;
    return HR_OK;
}

HResult GfxSystem::GetAdapterIdentifier(u32 adapter, u32, GfxAdapterIdentifier* id) const {
    if (adapter != 0 || !id) return HR_GFX_INVALIDCALL;
    *id = id_;
    return HR_OK;
}

HResult GfxSystem::GetDeviceCaps(u32 adapter, u32, GfxCaps* caps) const {
    if (adapter != 0 || !caps) return HR_GFX_INVALIDCALL;
    *caps = caps_;
    return HR_OK;
}

void GfxSystem::setModes(const GfxDisplayMode* modes, u32 count) {
    constexpr u32 CAP = sizeof(modes_) / sizeof(modes_[0]);
    modeCount_ = count < CAP ? count : CAP;
    for (u32 i = 0; i < modeCount_; ++i) modes_[i] = modes[i];
}
