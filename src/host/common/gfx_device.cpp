// The graphics device: its life, scenes, clears, presentation, gamma, render targets
// and depth-stencil surfaces, states, viewport and scissor, and the adapter
// description (GfxSystem). Resources are in gfx_resources.cpp, draws in gfx_draw.cpp.
#include <cstring>
#include <new>

#include "host/common/backend.h"
#include "host/common/gfx_output.h"
#include "host/gfx.h"
#include "host/gfxx.h"

namespace {

// Edges are half open: right and bottom lie just outside the rectangle. Rectangles that don't meet
// give an inverted result instead of an error: {0,0,10,10} with {20,0,30,10} gives left 20 and
// right 10, which gfxRectEmpty then reports as empty. Test the result before using it.
GfxRect gfxIntersect(const GfxRect& a, const GfxRect& b) {
    GfxRect r;
    r.left = a.left > b.left ? a.left : b.left;
    r.top = a.top > b.top ? a.top : b.top;
    r.right = a.right < b.right ? a.right : b.right;
    r.bottom = a.bottom < b.bottom ? a.bottom : b.bottom;
    return r;
}

// Zero width or height counts as empty, and so does the inverted rectangle gfxIntersect leaves
// when its inputs are apart.
bool gfxRectEmpty(const GfxRect& r) { return r.right <= r.left || r.bottom <= r.top; }

bool gfxRectEqual(const GfxRect& a, const GfxRect& b) {
    return a.left == b.left && a.top == b.top && a.right == b.right && a.bottom == b.bottom;
}

// Fields not set here stay zero. The usage flag matters later: isDepthSurface asks for it as well
// as a depth format before a surface may be bound as the depth buffer.
GfxSurfaceDesc gfxDepthDesc(u32 width, u32 height, GfxFormat format, u32 ms, u32 msq) {
    GfxSurfaceDesc d = {};
    d.format = format;
    d.type = GFXRTYPE_SURFACE;
    d.usage = GFXUSAGE_DEPTHSTENCIL;
    d.pool = GFXPOOL_DEFAULT;
    d.multiSampleType = ms;
    d.multiSampleQuality = msq;
    d.width = width;
    d.height = height;
    return d;
}

// An unknown format in the parameters becomes A8R8G8B8, so the back buffer's description never
// reports GFXFMT_UNKNOWN. The constructor and resetBackBuffer both build it here, so the two
// agree.
GfxSurfaceDesc gfxBackBufferDesc(const GfxPresentParameters& pp) {
    GfxSurfaceDesc d = {};
    d.format = pp.backBufferFormat == GFXFMT_UNKNOWN ? GFXFMT_A8R8G8B8 : pp.backBufferFormat;
    d.type = GFXRTYPE_SURFACE;
    d.usage = GFXUSAGE_RENDERTARGET;
    d.pool = GFXPOOL_DEFAULT;
    d.multiSampleType = pp.multiSampleType;
    d.multiSampleQuality = pp.multiSampleQuality;
    d.width = pp.backBufferWidth;
    d.height = pp.backBufferHeight;
    return d;
}

// A surface qualifies either as the back buffer or as a level of a texture made with render target
// usage. Null does not qualify, so callers can use this as their null check too.
bool isColourTarget(const GfxSurface* s) {
    if (!s) return false;
    if (s->isBackBuffer()) return true;
    const GfxTexture* t = s->container();
    return t && (t->usage() & GFXUSAGE_RENDERTARGET);
}

bool isDepthSurface(const GfxSurface* s) {
    return s && (s->desc().usage & GFXUSAGE_DEPTHSTENCIL) && gfxFormatIsDepth(s->desc().format);
}

// Needs a surface that isColourTarget has accepted: with null it would fail, and a surface without
// a container is taken to be the back buffer. The id names the whole texture, so callers pass the
// level beside it.
u32 targetId(const GfxSurface* s) { return s->container() ? s->container()->backendId() : GFX_OUTPUT_BACK_BUFFER; }

}  // namespace

// Only a depth surface made by CreateDepthStencilSurface has anything to free here. The implicit
// surfaces carry no output resource of their own, and id 0 means the same. device_ is null once
// the device has gone, since ~GfxDevice clears it in whatever is still on its list, so a late
// release does not touch the dead output.
GfxSurface::~GfxSurface() {
    // Level surfaces belong to their texture, which frees what the output holds.
    if (!implicit_ && !container_ && device_ && device_->output_ && backendId_ != 0)
        device_->output_->destroyDepthSurface(backendId_);
}

// ---- Life --------------------------------------------------------------------------------

GfxDevice::GfxDevice(GfxOutput* output, const GfxCaps& caps, const GfxPresentParameters& pp,
                     u32 behaviorFlags)
    : output_(output), caps_(caps), pp_(pp), behavior_(behaviorFlags) {
    softwareVp_ = (behaviorFlags & GFX_CREATE_SOFTWARE_VERTEXPROCESSING) != 0;
    for (u32 i = 0; i < 256; ++i) {
        // An identity ramp: multiplying by 257 spreads 8 bits evenly over 16, so 0 stays 0, 128
        // becomes 32896 and 255 becomes exactly 65535.
        u16 v = static_cast<u16>(i * 257);
        gamma_.red[i] = gamma_.green[i] = gamma_.blue[i] = v;
    }
    autoDepth_ = new GfxSurface(gfxDepthDesc(pp.backBufferWidth, pp.backBufferHeight,
                                             GFXFMT_D24S8, pp.multiSampleType,
                                             pp.multiSampleQuality));
    // Marked implicit so that ~GfxSurface never asks the output to destroy it. Id 0 is kept for
    // this surface; CreateDepthStencilSurface refuses to hand it out.
    autoDepth_->implicit_ = true;
    autoDepth_->backendId_ = 0;
    depth_ = autoDepth_;
    // Two references on one object: autoDepth_ keeps the one from creation, depth_ takes its own.
    // Binding another depth surface drops only the second, so resetBackBuffer can still bring this
    // one back. The back buffer and target_ below work the same way.
    depth_->AddRef();
    backBuffer_ = new GfxSurface(gfxBackBufferDesc(pp));
    backBuffer_->implicit_ = true;
    backBuffer_->backBuffer_ = true;
    target_ = backBuffer_;
    target_->AddRef();
    viewport_ = GfxViewport{0, 0, pp.backBufferWidth, pp.backBufferHeight, 0.0f, 1.0f};
    scissor_ = GfxRect{0, 0, static_cast<i32>(pp.backBufferWidth), static_cast<i32>(pp.backBufferHeight)};
    setDefaultStates();
    call_ = new GfxDrawCall();
    // Every constant block is made now at its least size, so that no frame's first use of one
    // (they are taken in turn) makes it.
    for (u32 i = KEPT_BLOCKS; i-- > 0;) {
        // growConstants works on the block keptCurrent_ names, so the index moves first. Counting
        // down leaves block 0 current at the end, which is the one constants_ is then pointed at.
        keptCurrent_ = i;
        // Asking for one byte is enough: the request is raised to GFX_CONSTANT_BLOCK_MIN.
        growConstants(1);
    }
    constants_ = kept_[0].bytes;
    constantCapacity_ = kept_[0].capacity;
}

// Bindings go first, while the device's own pointers still work, because a surface freed by its
// last release here may call output_ through device_. Only then is the list of surviving resources
// walked and cut loose.
GfxDevice::~GfxDevice() {
    for (GfxUnknown*& t : textures_) {
        if (t) t->Release();
        t = nullptr;
    }
    // These are uncounted views of the objects in textures_, so they are cleared without a
    // release.
    for (GfxTexture*& t : textureViews_) t = nullptr;
    swapRef(stream_, static_cast<GfxVertexBuffer*>(nullptr));
    swapRef(indices_, static_cast<GfxIndexBuffer*>(nullptr));
    // Must come before the fvfDecls_ loop: the current declaration may be held only through the
    // cache's reference, and would dangle if the cache let go first.
    holdDecl(nullptr, false);
    swapRef(program_, static_cast<GfxProgram*>(nullptr));
    for (GfxVertexDeclaration*& d : fvfDecls_) swapRef(d, static_cast<GfxVertexDeclaration*>(nullptr));
    swapRef(target_, static_cast<GfxSurface*>(nullptr));
    swapRef(depth_, static_cast<GfxSurface*>(nullptr));
    swapRef(autoDepth_, static_cast<GfxSurface*>(nullptr));
    swapRef(backBuffer_, static_cast<GfxSurface*>(nullptr));
    for (KeptBlock& k : kept_) delete[] k.bytes;
    delete call_;
    // Leaked resources outlive the device: they must not reach back into it.
    for (GfxUnknown* r = liveList_; r;) {
        // The next link is read before it is cleared, or the walk would end after one resource.
        GfxUnknown* next = r->liveNext_;
        r->device_ = nullptr;
        r->liveNext_ = r->livePrev_ = nullptr;
        r = next;
    }
    liveList_ = nullptr;
    live_ = 0;
}

// Puts the resource at the head of an intrusive doubly linked list. No reference is taken, so the
// list does not keep anything alive. A resource that already has a device is left alone, which
// keeps it from being linked twice and counted twice in live_.
void GfxDevice::trackResource(GfxUnknown* r) {
    if (!r || r->device_) return;
    r->device_ = this;
    r->livePrev_ = nullptr;
    r->liveNext_ = liveList_;
    if (liveList_) liveList_->livePrev_ = r;
    liveList_ = r;
    ++live_;
}

// A resource with no previous link is either the head or not listed at all. Comparing it with
// liveList_ tells the two apart, so a second call, or one for an untracked resource, changes
// neither the list nor live_.
void GfxDevice::untrackResource(GfxUnknown* r) {
    if (r->livePrev_) r->livePrev_->liveNext_ = r->liveNext_;
    else if (liveList_ == r) liveList_ = r->liveNext_;
    else return;  // not on the list
    if (r->liveNext_) r->liveNext_->livePrev_ = r->livePrev_;
    r->liveNext_ = r->livePrev_ = nullptr;
    r->device_ = nullptr;
    --live_;
}

// The states a device starts with, and returns to at every reset.
void GfxDevice::setDefaultStates() {
    // Each binding change takes a new number from bindChanges_, so a serial remembered from before
    // no longer matches bindSerial_.
    bindSerial_ = ++bindChanges_;
    // Every state not named below starts at zero. That includes the scissor test, so Clear ignores
    // scissor_ until the test is turned on.
    std::memset(renderStates_, 0, sizeof renderStates_);
    u32* rs = renderStates_;
    rs[GFXRS_ZENABLE] = 1;
    rs[GFXRS_FILLMODE] = 3;   // solid
    rs[GFXRS_SHADEMODE] = 2;  // gouraud
    rs[GFXRS_ZWRITEENABLE] = 1;
    rs[GFXRS_LASTPIXEL] = 1;
    rs[GFXRS_SRCBLEND] = GFXBLEND_ONE;
    rs[GFXRS_DESTBLEND] = GFXBLEND_ZERO;
    rs[GFXRS_CULLMODE] = GFXCULL_CCW;
    rs[GFXRS_ZFUNC] = GFXCMP_LESSEQUAL;
    rs[GFXRS_ALPHAFUNC] = GFXCMP_ALWAYS;
    rs[GFXRS_STENCILFAIL] = rs[GFXRS_STENCILZFAIL] = rs[GFXRS_STENCILPASS] = GFXSTENCILOP_KEEP;
    rs[GFXRS_STENCILFUNC] = GFXCMP_ALWAYS;
    rs[GFXRS_STENCILMASK] = rs[GFXRS_STENCILWRITEMASK] = 0xFFFFFFFFu;
    rs[GFXRS_TEXTUREFACTOR] = 0xFFFFFFFFu;
    rs[GFXRS_CLIPPING] = 1;
    rs[GFXRS_LIGHTING] = 1;
    rs[GFXRS_COLORWRITEENABLE] = 0xF;
    rs[GFXRS_BLENDOP] = GFXBLENDOP_ADD;
    for (u32 s = 0; s < GFX_MAX_TEXTURE_STAGES; ++s) {
        u32* ss = samplerStates_[s];
        // sizeof is taken of one stage's row, not of the whole table; ss is a pointer and its own
        // size would be wrong here.
        std::memset(ss, 0, sizeof samplerStates_[s]);
        ss[GFXSAMP_ADDRESSU] = ss[GFXSAMP_ADDRESSV] = ss[GFXSAMP_ADDRESSW] = GFXTADDRESS_WRAP;
        ss[GFXSAMP_MAGFILTER] = ss[GFXSAMP_MINFILTER] = GFXTEXF_POINT;
        ss[GFXSAMP_MIPFILTER] = GFXTEXF_NONE;
        ss[GFXSAMP_MAXANISOTROPY] = 1;
        u32* ts = stageStates_[s];
        std::memset(ts, 0, sizeof stageStates_[s]);
        ts[1] = s == 0 ? 4 : 1;  // colour op: modulate on stage 0, disabled after
        ts[2] = 2;               // colour arg 1: texture
        ts[3] = 1;               // colour arg 2: current
        ts[4] = s == 0 ? 2 : 1;  // alpha op: select arg 1 on stage 0, disabled after
        // The alpha arguments, with the same two sources as the colour arguments above.
        ts[5] = 2;
        ts[6] = 1;
        ts[11] = s;              // texture coordinate index
    }
}

// ---- Scenes, clears, gamma -----------------------------------------------------------------

HResult GfxDevice::BeginScene() {
    // A one-shot failure: the flag clears itself, so just one call fails and the next goes on as
    // usual. It is tested before inScene_ and leaves the scene state and the scene count
    // untouched.
    if (failBegin_) {
        failBegin_ = false;
        return HR_E_FAIL;
    }
    if (inScene_) return HR_GFX_INVALIDCALL;
    inScene_ = true;
    shareChanged(SHARE_TARGET);
    ++scenes_;
    return HR_OK;
}

HResult GfxDevice::EndScene() {
    if (!inScene_) return HR_GFX_INVALIDCALL;
    inScene_ = false;
    shareChanged(SHARE_TARGET);
    return HR_OK;
}

// Refused between BeginScene and EndScene. Without an output the call still succeeds and is still
// counted in presents_.
HResult GfxDevice::Present() {
    if (inScene_) return HR_GFX_INVALIDCALL;
    ++presents_;
    if (output_) output_->present();
    return HR_OK;
}

// The size that viewports and clears are measured against: that of the bound target, or of the
// back buffer when none is bound.
void GfxDevice::targetSize(u32* width, u32* height) const {
    const GfxSurfaceDesc& d = target_ ? target_->desc() : backBuffer_->desc();
    *width = d.width;
    *height = d.height;
}

// Arguments are checked before output_ is looked at, so a device without an output reports the
// same errors as one with it. The area cleared is the target cut by the viewport, by the scissor
// rectangle if its test is on, and by each given rectangle.
HResult GfxDevice::Clear(u32 count, const GfxRect* rects, u32 flags, u32 argb, f32 z, u32 stencil) {
    constexpr u32 ALL = GFXCLEAR_TARGET | GFXCLEAR_ZBUFFER | GFXCLEAR_STENCIL;
    if ((flags & ALL) == 0 || (flags & ~ALL) != 0) return HR_GFX_INVALIDCALL;
    if (count > 0 && !rects) return HR_GFX_INVALIDCALL;
    // This test must stay ahead of the next one, which reads depth_ without checking it. Stencil
    // can be cleared only when the bound surface is D24S8, the format that carries stencil bits.
    if ((flags & (GFXCLEAR_ZBUFFER | GFXCLEAR_STENCIL)) && !depth_) return HR_GFX_INVALIDCALL;
    if ((flags & GFXCLEAR_STENCIL) && depth_->desc().format != GFXFMT_D24S8) return HR_GFX_INVALIDCALL;
    if (!output_) return HR_OK;

    u32 tw, th;
    targetSize(&tw, &th);
    const GfxRect whole = {0, 0, static_cast<i32>(tw), static_cast<i32>(th)};
    GfxRect vp = {static_cast<i32>(viewport_.x), static_cast<i32>(viewport_.y),
                  static_cast<i32>(viewport_.x + viewport_.width),
                  static_cast<i32>(viewport_.y + viewport_.height)};
    GfxRect clip = gfxIntersect(whole, vp);
    if (renderStates_[GFXRS_SCISSORTESTENABLE]) clip = gfxIntersect(clip, scissor_);

    if (count == 0) {
        // A null rectangle tells the output to clear everything. It is used only when nothing
        // narrows the target; an empty clip area issues no clear and still returns success.
        if (gfxRectEqual(clip, whole)) output_->clear(nullptr, flags, argb, z, stencil);
        else if (!gfxRectEmpty(clip)) output_->clear(&clip, flags, argb, z, stencil);
        return HR_OK;
    }
    for (u32 i = 0; i < count; ++i) {
        // With a 640 by 480 target and a viewport covering its left 320 columns, the rectangle
        // {300,0,400,100} is cleared as {300,0,320,100}. One lying wholly outside is skipped
        // without an error.
        GfxRect r = gfxIntersect(clip, rects[i]);
        if (!gfxRectEmpty(r)) output_->clear(&r, flags, argb, z, stencil);
    }
    return HR_OK;
}

void GfxDevice::SetGammaRamp(u32, u32 flags, const GfxGammaRamp* ramp) {
    if (!ramp) return;
    // The ramp is copied, so the caller's memory is not needed after the call and GetGammaRamp
    // answers from the copy even when there is no output.
    gamma_ = *ramp;
    gammaFlags_ = flags;
    if (output_) output_->setGammaRamp(gamma_);
}

void GfxDevice::GetGammaRamp(u32, GfxGammaRamp* ramp) const {
    if (ramp) *ramp = gamma_;
}

// ---- Declarations and depth-stencil surfaces ---------------------------------------------

HResult GfxDevice::CreateVertexDeclaration(const GfxVertexElement* elements, GfxVertexDeclaration** out) {
    if (!out) return HR_GFX_INVALIDCALL;
    *out = nullptr;
    if (!elements) return HR_GFX_INVALIDCALL;
    // Counts the elements ahead of the end marker, whose stream is 0xFF. The bound keeps the scan
    // within GFX_MAX_DECL_LENGTH, and reaching it means no marker was found.
    u32 n = 0;
    while (n < GFX_MAX_DECL_LENGTH && elements[n].stream != 0xFF) ++n;
    if (n == GFX_MAX_DECL_LENGTH) return HR_GFX_INVALIDCALL;  // no end marker
    GfxVertexDeclaration* decl = new GfxVertexDeclaration();
    // One more than n, so the end marker is copied too.
    std::memcpy(decl->elements_, elements, (n + 1) * sizeof(GfxVertexElement));
    decl->count_ = n;
    // Worked out once here instead of at each draw. Elements that cannot be drawn do not fail
    // creation; they leave GFX_DECL_UNDRAWABLE as the span.
    decl->span_ = gfxDeclSpan(decl->elements_, n);
    trackResource(decl);
    *out = decl;
    return HR_OK;
}

// The output's surface is made first, and the object around it only if that worked, so a failure
// leaves *out null. The caller receives the creation reference.
HResult GfxDevice::CreateDepthStencilSurface(u32 width, u32 height, GfxFormat format, u32 multiSample,
                                             u32 multiSampleQuality, bool, GfxSurface** out) {
    if (!out) return HR_GFX_INVALIDCALL;
    *out = nullptr;
    if (width == 0 || height == 0) return HR_GFX_INVALIDCALL;
    if (!gfxFormatIsDepth(format)) return HR_GFX_INVALIDCALL;
    static u32 s_detachedIds = 0;  // a device without an output still hands out distinct ids
    u32 id = output_ ? output_->createDepthSurface(width, height, format) : ++s_detachedIds;
    // Both values are taken already: GFX_OUTPUT_NO_DEPTH tells the output that no depth surface is
    // bound, and 0 belongs to the automatic one.
    if (id == GFX_OUTPUT_NO_DEPTH || id == 0) return HR_GFX_OUTOFVIDMEM;
    GfxSurface* s = new GfxSurface(gfxDepthDesc(width, height, format, multiSample, multiSampleQuality));
    s->backendId_ = id;
    trackResource(s);
    *out = s;
    return HR_OK;
}

// The caller gets a reference of its own and must release it. With no surface bound, *out is set
// to null and the result is HR_GFX_NOTFOUND.
HResult GfxDevice::GetDepthStencilSurface(GfxSurface** out) {
    if (!out) return HR_GFX_INVALIDCALL;
    *out = depth_;
    if (!depth_) return HR_GFX_NOTFOUND;
    depth_->AddRef();
    return HR_OK;
}

// Null is allowed and unbinds depth, after which Clear refuses the depth and stencil flags. A
// surface that fails isDepthSurface leaves the old binding in place.
HResult GfxDevice::SetDepthStencilSurface(GfxSurface* surface) {
    if (surface == depth_) return HR_OK;
    if (surface && !isDepthSurface(surface)) return HR_GFX_INVALIDCALL;
    if (surface) surface->AddRef();
    GfxSurface* old = depth_;
    depth_ = surface;
    if (output_) output_->setDepthSurface(surface ? surface->backendId_ : GFX_OUTPUT_NO_DEPTH);
    // Released last: this may be the old surface's final reference, and its destructor destroys
    // the output's copy, which must no longer be the one in use.
    if (old) old->Release();
    return HR_OK;
}

// ---- Render targets ----------------------------------------------------------------------

HResult GfxDevice::GetBackBuffer(u32 swapChain, u32 index, u32, GfxSurface** out) {
    if (!out) return HR_GFX_INVALIDCALL;
    *out = nullptr;
    // There is one swap chain with one back buffer, so only index 0 of each exists.
    if (swapChain != 0 || index != 0) return HR_GFX_INVALIDCALL;
    backBuffer_->AddRef();
    *out = backBuffer_;
    return HR_OK;
}

HResult GfxDevice::GetRenderTarget(u32 index, GfxSurface** out) {
    if (!out) return HR_GFX_INVALIDCALL;
    *out = nullptr;
    if (index != 0 || !target_) return HR_GFX_NOTFOUND;
    target_->AddRef();
    *out = target_;
    return HR_OK;
}

HResult GfxDevice::SetRenderTarget(u32 index, GfxSurface* surface) {
    // Null fails isColourTarget, so a target can be replaced through this call but not removed.
    if (index != 0 || !isColourTarget(surface)) return HR_GFX_INVALIDCALL;
    swapRef(target_, surface);
    shareChanged(SHARE_TARGET);
    if (output_) output_->setRenderTarget(targetId(surface), surface->level());
    // A new target takes the whole surface as viewport and scissor rectangle.
    const GfxSurfaceDesc& d = surface->desc();
    viewport_ = GfxViewport{0, 0, d.width, d.height, 0.0f, 1.0f};
    scissor_ = GfxRect{0, 0, static_cast<i32>(d.width), static_cast<i32>(d.height)};
    if (output_) {
        output_->setViewport(viewport_);
        output_->setScissor(scissor_);
    }
    return HR_OK;
}

// Unlike Clear, nothing is clipped: a rectangle that is empty or reaches outside its surface
// refuses the whole copy. A null rectangle stands for the full surface. The two sizes may differ,
// and the filter is handed to the output as given.
HResult GfxDevice::StretchRect(GfxSurface* source, const GfxRect* sourceRect, GfxSurface* dest,
                               const GfxRect* destRect, u32 filter) {
    if (!isColourTarget(source) || !isColourTarget(dest) || source == dest) return HR_GFX_INVALIDCALL;
    auto inside = [](const GfxRect& r, const GfxSurfaceDesc& d) {
        // The order matters to the casts: once left is known to be non-negative and less than
        // right, right is positive and can be compared as unsigned. The same holds for top and
        // bottom.
        return r.left >= 0 && r.top >= 0 && r.left < r.right && r.top < r.bottom &&
               static_cast<u32>(r.right) <= d.width && static_cast<u32>(r.bottom) <= d.height;
    };
    const GfxSurfaceDesc& sd = source->desc();
    const GfxSurfaceDesc& dd = dest->desc();
    GfxRect s = sourceRect ? *sourceRect : GfxRect{0, 0, static_cast<i32>(sd.width), static_cast<i32>(sd.height)};
    GfxRect d = destRect ? *destRect : GfxRect{0, 0, static_cast<i32>(dd.width), static_cast<i32>(dd.height)};
    if (!inside(s, sd) || !inside(d, dd)) return HR_GFX_INVALIDCALL;
    if (output_) output_->stretchRect(targetId(source), source->level(), s, targetId(dest), dest->level(), d, filter);
    return HR_OK;
}

bool GfxDevice::readBackBuffer(u32* pixels, u32 width, u32 height) const {
    return output_ && pixels && output_->readBackBuffer(pixels, width, height);
}

bool GfxDevice::readRenderTarget(GfxSurface* surface, u32* pixels, u32 width, u32 height) const {
    if (!output_ || !pixels || !isColourTarget(surface)) return false;
    // The size must match the surface exactly, as no scaling or partial read is done; pixels must
    // have room for width times height values.
    if (surface->desc().width != width || surface->desc().height != height) return false;
    return output_->readTarget(targetId(surface), surface->level(), pixels, width, height);
}

// ---- Vertex processing, viewport, scissor, states ---------------------------------------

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
    // Stored as given, without a check against the target. Clear cuts it to the target when it
    // uses it, and only while the scissor test is on.
    scissor_ = *rect;
    shareChanged(SHARE_TARGET);
    if (output_) output_->setScissor(scissor_);
    return HR_OK;
}

// The sums are made in 64 bits because x and width are 32-bit values a caller chooses: x
// 0xFFFFFFFF with width 2 would wrap to 1 and pass. A refused viewport leaves the old one in
// force.
HResult GfxDevice::SetViewport(const GfxViewport* vp) {
    if (!vp) return HR_GFX_INVALIDCALL;
    u32 tw, th;
    targetSize(&tw, &th);
    // A viewport reaching outside the target is refused, as it is by the platform.
    if (static_cast<u64>(vp->x) + vp->width > tw || static_cast<u64>(vp->y) + vp->height > th)
        return HR_GFX_INVALIDCALL;
    viewport_ = *vp;
    shareChanged(SHARE_TARGET);
    if (output_) output_->setViewport(viewport_);
    return HR_OK;
}

HResult GfxDevice::GetRenderState(u32 state, u32* value) const {
    if (state >= GFX_RENDER_STATES || !value) return HR_GFX_INVALIDCALL;
    *value = renderStates_[state];
    return HR_OK;
}

HResult GfxDevice::GetSamplerState(u32 sampler, u32 type, u32* value) const {
    if (sampler >= GFX_MAX_TEXTURE_STAGES || type >= GFX_SAMPLER_STATES || !value) return HR_GFX_INVALIDCALL;
    *value = samplerStates_[sampler][type];
    return HR_OK;
}

HResult GfxDevice::SetTextureStageState(u32 stage, u32 type, u32 value) {
    if (stage >= GFX_MAX_TEXTURE_STAGES || type >= GFX_TEXTURE_STAGE_STATES) return HR_GFX_INVALIDCALL;
    // Only recorded: GetTextureStageState reads it back and setDefaultStates restores it. Nothing
    // is sent to the output from here.
    stageStates_[stage][type] = value;
    return HR_OK;
}

HResult GfxDevice::GetTextureStageState(u32 stage, u32 type, u32* value) const {
    if (stage >= GFX_MAX_TEXTURE_STAGES || type >= GFX_TEXTURE_STAGE_STATES || !value) return HR_GFX_INVALIDCALL;
    *value = stageStates_[stage][type];
    return HR_OK;
}

HResult GfxDevice::bindTexture(u32 stage, GfxUnknown* texture) {
    // stage indexes the arrays directly, so the caller must have it below GFX_MAX_TEXTURE_STAGES.
    // The counted pointer and its uncounted view are changed together, so that a view never
    // outlasts the object it points into.
    swapRef(textures_[stage], texture);
    textureViews_[stage] = texture ? texture->asTexture() : nullptr;
    bindSerial_ = ++bindChanges_;
    // Shifting by the stage gives each stage a bit of its own, so only the changed stage is
    // marked.
    shareChanged(SHARE_TEXTURE_STAGE << stage);
    return HR_OK;
}

// ---- Reset -------------------------------------------------------------------------------

void GfxDevice::resetBackBuffer(const GfxPresentParameters& pp) {
    pp_ = pp;
    shareChanged(SHARE_ALL);
    // The descriptions are rewritten in place, so a caller still holding the back buffer or the
    // automatic depth surface keeps a valid object that now reports the new size.
    autoDepth_->desc_ = gfxDepthDesc(pp.backBufferWidth, pp.backBufferHeight, GFXFMT_D24S8,
                                     pp.multiSampleType, pp.multiSampleQuality);
    backBuffer_->desc_ = gfxBackBufferDesc(pp);
    if (output_) output_->resize(pp.backBufferWidth, pp.backBufferHeight);
    // A reset makes the back buffer and its own depth surface current again, and every
    // state and binding starts over.
    swapRef(target_, backBuffer_);
    if (output_) output_->setRenderTarget(GFX_OUTPUT_BACK_BUFFER, 0);
    SetDepthStencilSurface(autoDepth_);
    for (GfxUnknown*& t : textures_) swapRef(t, static_cast<GfxUnknown*>(nullptr));
    for (GfxTexture*& t : textureViews_) t = nullptr;
    bindSerial_ = ++bindChanges_;
    swapRef(stream_, static_cast<GfxVertexBuffer*>(nullptr));
    swapRef(indices_, static_cast<GfxIndexBuffer*>(nullptr));
    holdDecl(nullptr, false);
    swapRef(program_, static_cast<GfxProgram*>(nullptr));
    fvf_ = 0;
    streamOffset_ = streamStride_ = streamLimit_ = 0;
    setDefaultStates();
    // setDefaultStates does not touch the viewport or scissor rectangle, so both are set to the
    // new size here and then sent to the output.
    viewport_ = GfxViewport{0, 0, pp.backBufferWidth, pp.backBufferHeight, 0.0f, 1.0f};
    scissor_ = GfxRect{0, 0, static_cast<i32>(pp.backBufferWidth), static_cast<i32>(pp.backBufferHeight)};
    if (output_) {
        output_->setViewport(viewport_);
        output_->setScissor(scissor_);
    }
}

// ---- Adapters --------------------------------------------------------------------------

u32 GfxSystem::GetAdapterModeCount(u32 adapter, GfxFormat format) const {
    // Only adapter 0 exists; any other has no modes.
    if (adapter != 0) return 0;
    u32 n = 0;
    for (u32 i = 0; i < modeCount_; ++i)
        if (modes_[i].format == format) ++n;
    return n;
}

// index counts only the modes of the asked format. With modes of formats A, B, A, asking for A at
// index 1 gives the third. The format is compared first, so index goes down only on a match, and
// running out of matches ends in HR_GFX_INVALIDCALL.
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
    // Modes beyond the fixed table are dropped without an error, and modeCount_ never exceeds what
    // the table holds.
    modeCount_ = count < CAP ? count : CAP;
    for (u32 i = 0; i < modeCount_; ++i) modes_[i] = modes[i];
}
