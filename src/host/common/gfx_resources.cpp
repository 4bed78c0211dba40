// Resources of the graphics device: formats, vertex and index buffers, textures with
// their level surfaces, and shader programs.
#include "core/lowmem.h"
#include <cstring>
#include <new>

#include "host/common/gfx_output.h"
#include "host/gfx.h"
#include "host/gfxx.h"

namespace {

constexpr u32 MAX_TEXTURE_SIZE = 16384;  // larger requests are refused before allocating

// Halves the size once per mip level, rounding down but never below 1: a width of 20 gives 20, 10,
// 5, 2, 1 and then stays at 1. The level < 32 test is needed because shifting a 32-bit value by 32
// or more is undefined.
u32 levelSize(u32 size, u32 level) {
    u32 s = level < 32 ? size >> level : 0;
    return s ? s : 1;
}

// Counts levels until both sides are 1; the shorter side waits at 1 while the longer one goes on
// halving. 16x4 goes 8x2, 4x1, 2x1, 1x1, so the chain has 5 levels.
u32 fullChain(u32 w, u32 h) {
    u32 n = 1;
    while ((w > 1 || h > 1) && n < 32) {
        w = w > 1 ? w / 2 : 1;
        h = h > 1 ? h / 2 : 1;
        ++n;
    }
    return n;
}

// Formats CreateTexture accepts without depth-stencil usage. Depth and index formats land in the
// default and are refused there.
bool colourFormat(GfxFormat f) {
    switch (f) {
    case GFXFMT_A8R8G8B8: case GFXFMT_X8R8G8B8: case GFXFMT_R5G6B5: case GFXFMT_X1R5G5B5:
    case GFXFMT_A1R5G5B5: case GFXFMT_A4R4G4B4: case GFXFMT_A8: case GFXFMT_L8:
    case GFXFMT_DXT1: case GFXFMT_DXT3: case GFXFMT_DXT5:
        return true;
    default:
        return false;
    }
}

// Checks a lock request without changing anything: `locked` is just read here, and the caller sets
// it once this returns HR_OK.
HResult lockRange(u32 length, bool& locked, u32 offset, u32 size, u32 flags) {
    if (locked) return HR_GFX_INVALIDCALL;
    if ((flags & GFXLOCK_DISCARD) && (flags & GFXLOCK_NOOVERWRITE)) return HR_GFX_INVALIDCALL;
    // size 0: from the offset to the end of the buffer.
    u64 end = size == 0 ? length : static_cast<u64>(offset) + size;
    // The sum is 64-bit so it cannot wrap: offset 16 with size 0xFFFFFFF8 would come to 8 in 32
    // bits and pass. The first test also refuses an empty tail: offset 64 with size 0 in a 64-byte
    // buffer gives end 64, which the second test alone would accept.
    if (offset >= length || end > length) return HR_GFX_INVALIDCALL;
    return HR_OK;
}

}  // namespace

// ---- Formats ---------------------------------------------------------------------------

u32 gfxFormatBits(GfxFormat f) {
    // Bits per texel. The DXT values are averages over a 4x4 block: 8 bytes for 16 texels is 4
    // bits. 0 marks an unknown format, and gfxFormatPitch and gfxFormatRows then come to 0 as
    // well.
    switch (f) {
    case GFXFMT_A8R8G8B8: case GFXFMT_X8R8G8B8: case GFXFMT_D24S8: case GFXFMT_INDEX32: return 32;
    case GFXFMT_R5G6B5: case GFXFMT_X1R5G5B5: case GFXFMT_A1R5G5B5: case GFXFMT_A4R4G4B4:
    case GFXFMT_D16: case GFXFMT_INDEX16: return 16;
    case GFXFMT_A8: case GFXFMT_L8: return 8;
    case GFXFMT_DXT1: return 4;
    case GFXFMT_DXT3: case GFXFMT_DXT5: return 8;
    default: return 0;
    }
}

bool gfxFormatIsCompressed(GfxFormat f) {
    return f == GFXFMT_DXT1 || f == GFXFMT_DXT3 || f == GFXFMT_DXT5;
}

bool gfxFormatIsDepth(GfxFormat f) { return f == GFXFMT_D16 || f == GFXFMT_D24S8; }

// For compressed formats this is the bytes in one row of 4x4 blocks, with a partial block counted
// whole: DXT1 at width 10 has 3 blocks of 8 bytes, so 24.
u32 gfxFormatPitch(GfxFormat f, u32 width) {
    if (gfxFormatIsCompressed(f)) return ((width + 3) / 4) * (f == GFXFMT_DXT1 ? 8 : 16);
    return width * (gfxFormatBits(f) / 8);
}

// Counts rows of gfxFormatPitch bytes, so pitch times rows is the size of a level. For compressed
// formats a row is a row of blocks: height 6 gives 2.
u32 gfxFormatRows(GfxFormat f, u32 height) {
    if (gfxFormatBits(f) == 0) return 0;
    return gfxFormatIsCompressed(f) ? (height + 3) / 4 : height;
}

u32 gfxDeclTypeBytes(u8 type) {
    switch (type) {
    case GFXDECLTYPE_FLOAT1: case GFXDECLTYPE_COLOR: case GFXDECLTYPE_UBYTE4:
    case GFXDECLTYPE_SHORT2: case GFXDECLTYPE_UBYTE4N: return 4;
    case GFXDECLTYPE_FLOAT2: case GFXDECLTYPE_SHORT4: return 8;
    case GFXDECLTYPE_FLOAT3: return 12;
    case GFXDECLTYPE_FLOAT4: return 16;
    default: return 0;
    }
}

// Bytes the uniform takes in the constant block. Samplers fall to the default and take none, which
// is why CreateProgram checks them by stage instead.
u32 gfxUniformBytes(const GfxUniform& u) {
    switch (u.type) {
    case GFXUNIFORM_FLOAT: case GFXUNIFORM_INT: return 4u * u.count;
    case GFXUNIFORM_VEC4: return 16u * u.count;
    case GFXUNIFORM_MAT4: return 64u * u.count;
    case GFXUNIFORM_COLOR: return 4u * u.count;
    default: return 0;
    }
}

// ---- Reference counts --------------------------------------------------------------------

void* GfxUnknown::operator new(size_t size) {
    void* p = lowmemAlloc(size);
    // The plain form of operator new must not return null, so a failed allocation has to become an
    // exception here.
    if (!p) throw std::bad_alloc();
    return p;
}

// Null is allowed in this form: the new expression then yields null without running the
// constructor.
void* GfxUnknown::operator new(size_t size, const std::nothrow_t&) noexcept { return lowmemAlloc(size); }

// Must stay paired with both operator new forms above, as `delete this` in releaseLast ends up
// here.
void GfxUnknown::operator delete(void* p) { lowmemFree(p); }

u32 GfxUnknown::releaseLast() {
    // An owned object, such as a texture's level surface, passes the release on to its owner and
    // is not deleted here; the owner's destructor does that.
    if (owner_) return owner_->Release();
    // Keeps the unsigned count from wrapping below zero.
    if (refs_ == 0) return 0;
    // The count is copied to a local because refs_ may no longer be read after `delete this`.
    u32 left = --refs_;
    if (left == 0) delete this;
    return left;
}

// Base destructors run last, so the device still tracks the object while GfxTexture and GfxProgram
// give their ids back to the output.
GfxUnknown::~GfxUnknown() {
    if (device_) device_->untrackResource(this);
}

// ---- Buffers ---------------------------------------------------------------------------

GfxVertexBuffer::GfxVertexBuffer(u32 length, u32 usage, u32 fvf, GfxPool pool)
    : length_(length), usage_(usage), fvf_(fvf), pool_(pool) {}

GfxVertexBuffer::~GfxVertexBuffer() { delete[] data_; }

GfxIndexBuffer::GfxIndexBuffer(u32 length, u32 usage, GfxFormat format, GfxPool pool)
    : length_(length), usage_(usage), format_(format), pool_(pool) {}

GfxIndexBuffer::~GfxIndexBuffer() {
    delete[] data_;
    delete[] spans_;
}

HResult GfxIndexBuffer::Lock(u32 offset, u32 size, void** data, u32 flags) {
    if (!data) return HR_GFX_INVALIDCALL;
    *data = nullptr;
    HResult hr = lockRange(length_, locked_, offset, size, flags);
    if (hrFailed(hr)) return hr;
    // State changes only after the checks have passed, so a refused Lock leaves an earlier lock
    // and its range intact for Unlock.
    locked_ = true;
    lockOffset_ = offset;
    // Size 0 is stored resolved, so Unlock gets the real byte count: offset 16 in a 64-byte buffer
    // stores 48.
    lockSize_ = size == 0 ? length_ - offset : size;
    *data = data_ + offset;
    return HR_OK;
}

HResult GfxIndexBuffer::Unlock() {
    if (!locked_) return HR_GFX_INVALIDCALL;
    locked_ = false;
    // Refreshes the span data for the bytes that were open to writing; the range is the one Lock
    // recorded.
    keepSpans(lockOffset_, lockSize_);
    return HR_OK;
}

HResult GfxDevice::CreateVertexBuffer(u32 length, u32 usage, u32 fvf, GfxPool pool, GfxVertexBuffer** out) {
    if (!out) return HR_GFX_INVALIDCALL;
    *out = nullptr;
    // A buffer with an fvf must hold at least one whole vertex; fvf 0 gives no vertex size to
    // check against.
    if (length == 0 || (fvf != 0 && length < gfxxFvfVertexSize(fvf))) return HR_GFX_INVALIDCALL;
    // The trailing parentheses zero the buffer, and nothrow lets a failed allocation come back as
    // a result code.
    u8* data = new (std::nothrow) u8[length]();
    if (!data) return HR_GFX_OUTOFVIDMEM;
    GfxVertexBuffer* vb = new GfxVertexBuffer(length, usage, fvf, pool);
    vb->data_ = data;
    trackResource(vb);
    *out = vb;
    return HR_OK;
}

HResult GfxDevice::CreateIndexBuffer(u32 length, u32 usage, GfxFormat format, GfxPool pool, GfxIndexBuffer** out) {
    if (!out) return HR_GFX_INVALIDCALL;
    *out = nullptr;
    if (format != GFXFMT_INDEX16 && format != GFXFMT_INDEX32) return HR_GFX_INVALIDCALL;
    // At least one whole index must fit: 2 bytes for INDEX16, 4 for INDEX32.
    if (length < gfxFormatBits(format) / 8) return HR_GFX_INVALIDCALL;
    u8* data = new (std::nothrow) u8[length]();
    if (!data) return HR_GFX_OUTOFVIDMEM;
    GfxIndexBuffer* ib = new GfxIndexBuffer(length, usage, format, pool);
    ib->data_ = data;
    // The data starts all zero, as do the blocks' spans.
    const u32 indices = length / (gfxFormatBits(format) / 8);
    // Two u32 per block of SPAN_BLOCK indices, rounded up so that a last, partly filled block has
    // its pair too. Spare bytes at the end count for nothing: 7 bytes of 16-bit indices are 3
    // indices.
    ib->spans_ = new (std::nothrow) u32[2 * ((indices + GfxIndexBuffer::SPAN_BLOCK - 1) / GfxIndexBuffer::SPAN_BLOCK)]();
    trackResource(ib);
    *out = ib;
    return HR_OK;
}

// ---- Textures --------------------------------------------------------------------------

GfxTexture::~GfxTexture() {
    GfxOutput* out = device_ ? device_->output_ : nullptr;
    for (u32 i = 0; i < levels_; ++i) {
        // Depth surfaces are destroyed by the id kept in the surface. Id 0 is the back buffer's
        // own attachment and GFX_OUTPUT_NO_DEPTH is no surface, so neither may be handed to
        // destroyDepthSurface.
        if (out && surfaces_[i] && (usage_ & GFXUSAGE_DEPTHSTENCIL) && surfaces_[i]->backendId_ != 0 &&
            surfaces_[i]->backendId_ != GFX_OUTPUT_NO_DEPTH)
            out->destroyDepthSurface(surfaces_[i]->backendId_);
        delete surfaces_[i];
        delete[] data_[i];
    }
    // Colour levels share the texture's one id, so it is destroyed once, after the loop.
    // CreateTexture leaves this id unset for depth textures.
    if (out && backendId_) out->destroyTexture(backendId_);
}

u32 GfxTexture::levelWidth(u32 level) const { return levelSize(width_, level); }
u32 GfxTexture::levelHeight(u32 level) const { return levelSize(height_, level); }

// Null for a level out of range and also for a texture that CreateTexture made without lockable
// memory.
const u8* GfxTexture::levelBytes(u32 level) const { return level < levels_ ? data_[level] : nullptr; }

u32 GfxTexture::levelPitch(u32 level) const { return gfxFormatPitch(format_, levelWidth(level)); }

HResult GfxTexture::GetLevelDesc(u32 level, GfxSurfaceDesc* desc) const {
    if (!desc || level >= levels_) return HR_GFX_INVALIDCALL;
    *desc = surfaces_[level]->desc_;
    return HR_OK;
}

HResult GfxTexture::GetSurfaceLevel(u32 level, GfxSurface** out) {
    if (!out) return HR_GFX_INVALIDCALL;
    *out = nullptr;
    if (level >= levels_) return HR_GFX_INVALIDCALL;
    // The reference is taken on the texture, not on the surface, and releasing the surface is
    // forwarded to the texture. Holding one level therefore keeps the whole texture alive.
    AddRef();
    *out = surfaces_[level];
    return HR_OK;
}

HResult GfxTexture::LockRect(u32 level, GfxLockedRect* locked, const GfxRect* rect, u32 flags) {
    if (!locked) return HR_GFX_INVALIDCALL;
    locked->pitch = 0;
    locked->bits = nullptr;
    if (level >= levels_ || !data_[level]) return HR_GFX_INVALIDCALL;  // not lockable
    // One bit per level, so different levels can be locked at the same time but the same one
    // cannot be locked twice. MAX_TEXTURE_SIZE limits a chain to 15 levels, which keeps the shift
    // in range.
    if (lockedLevels_ & (1u << level)) return HR_GFX_INVALIDCALL;
    const i32 w = static_cast<i32>(levelWidth(level)), h = static_cast<i32>(levelHeight(level));
    GfxRect r = rect ? *rect : GfxRect{0, 0, w, h};
    // Refuses empty and inverted rectangles as well as those reaching outside the level.
    if (r.left < 0 || r.top < 0 || r.right > w || r.bottom > h || r.left >= r.right || r.top >= r.bottom)
        return HR_GFX_INVALIDCALL;
    const u32 pitch = levelPitch(level);
    u32 offset;
    if (gfxFormatIsCompressed(format_)) {
        // A compressed rectangle must follow the 4x4 block grid, except that its right and bottom
        // may stop at the level's edge: in a level 10 wide, 4..10 is accepted and 4..9 is not.
        auto edge = [](i32 v, i32 size) { return v % 4 == 0 || v == size; };
        if (r.left % 4 || r.top % 4 || !edge(r.right, w) || !edge(r.bottom, h)) return HR_GFX_INVALIDCALL;
        // Counts in blocks: DXT1 at width 10 has pitch 24, so left 4, top 4 starts at 1 * 24 + 1 *
        // 8 = 32.
        offset = static_cast<u32>(r.top / 4) * pitch + static_cast<u32>(r.left / 4) * (format_ == GFXFMT_DXT1 ? 8 : 16);
    } else {
        // Counts in texels: at 32 bits and width 16 the pitch is 64, so left 3, top 2 starts at
        // 128 + 12 = 140.
        offset = static_cast<u32>(r.top) * pitch + static_cast<u32>(r.left) * (gfxFormatBits(format_) / 8);
    }
    lockedLevels_ |= 1u << level;
    lockedRect_[level] = r;
    lockFlags_[level] = flags;
    // The pitch is that of the whole level even for a partial rectangle, since `bits` points
    // straight into the level's memory.
    locked->pitch = static_cast<i32>(pitch);
    locked->bits = data_[level] + offset;
    return HR_OK;
}

HResult GfxTexture::UnlockRect(u32 level) {
    if (level >= levels_ || !(lockedLevels_ & (1u << level))) return HR_GFX_INVALIDCALL;
    lockedLevels_ &= ~(1u << level);
    GfxOutput* out = device_ ? device_->output_ : nullptr;
    // Sends the whole level however small the locked rectangle was, because uploadTexture takes
    // complete levels. A read-only lock skips the upload, so texels written under one would not
    // reach the output.
    if (out && backendId_ && !(lockFlags_[level] & GFXLOCK_READONLY))
        out->uploadTexture(backendId_, level, data_[level], levelPitch(level));
    return HR_OK;
}

HResult GfxDevice::CreateTexture(u32 width, u32 height, u32 levels, u32 usage, GfxFormat format,
                                 GfxPool pool, GfxTexture** out) {
    if (!out) return HR_GFX_INVALIDCALL;
    *out = nullptr;
    if (width == 0 || height == 0 || width > MAX_TEXTURE_SIZE || height > MAX_TEXTURE_SIZE)
        return HR_GFX_INVALIDCALL;
    // A cap of 0 sets no limit; MAX_TEXTURE_SIZE still holds.
    if ((caps_.maxTextureWidth && width > caps_.maxTextureWidth) ||
        (caps_.maxTextureHeight && height > caps_.maxTextureHeight))
        return HR_GFX_INVALIDCALL;
    const bool rt = (usage & GFXUSAGE_RENDERTARGET) != 0, ds = (usage & GFXUSAGE_DEPTHSTENCIL) != 0;
    if (rt && ds) return HR_GFX_INVALIDCALL;
    if (ds) {
        if (!gfxFormatIsDepth(format) || pool != GFXPOOL_DEFAULT) return HR_GFX_INVALIDCALL;
    } else if (!colourFormat(format)) {
        return HR_GFX_INVALIDCALL;
    }
    if (rt && (pool != GFXPOOL_DEFAULT || gfxFormatIsCompressed(format))) return HR_GFX_INVALIDCALL;
    const u32 chain = fullChain(width, height);
    // 0 asks for the full chain, and a request beyond it is cut, not refused: 256x64 has at most 9
    // levels.
    if (levels == 0 || levels > chain) levels = chain;
    if (levels > GfxTexture::MAX_LEVELS) levels = GfxTexture::MAX_LEVELS;
    if (ds) levels = 1;

    GfxTexture* tex = new GfxTexture();
    tex->width_ = width;
    tex->height_ = height;
    tex->levels_ = levels;
    tex->usage_ = usage;
    tex->format_ = format;
    tex->pool_ = pool;
    // Only these textures get memory in data_; for the rest it stays null and LockRect refuses
    // them. In the default pool that takes GFXUSAGE_DYNAMIC.
    const bool lockable = !rt && !ds && (pool != GFXPOOL_DEFAULT || (usage & GFXUSAGE_DYNAMIC));
    for (u32 i = 0; i < levels; ++i) {
        GfxSurfaceDesc d = {};
        d.format = format;
        d.type = GFXRTYPE_SURFACE;
        d.usage = usage;
        d.pool = pool;
        d.width = levelSize(width, i);
        d.height = levelSize(height, i);
        GfxSurface* s = new GfxSurface(d);
        // Makes releaseLast pass this surface's releases on to the texture.
        s->owner_ = tex;
        s->container_ = tex;
        s->level_ = i;
        tex->surfaces_[i] = s;
        if (lockable) {
            // Pitch times rows also fits compressed levels: 10x6 in DXT3 is 48 * 2 = 96 bytes.
            size_t bytes = static_cast<size_t>(gfxFormatPitch(format, d.width)) * gfxFormatRows(format, d.height);
            tex->data_[i] = new (std::nothrow) u8[bytes]();
            if (!tex->data_[i]) {
                // Each surface is stored in the texture as soon as it is made, so the texture's
                // destructor can free the levels finished so far.
                tex->Release();
                return HR_E_OUTOFMEMORY;
            }
        }
    }
    static u32 s_detachedIds = 0;  // a device without an output still hands out distinct ids
    if (ds) {
        u32 id = output_ ? output_->createDepthSurface(width, height, format) : ++s_detachedIds;
        // 0 is refused too, because as a depth id it means the back buffer's attachment.
        if (id == GFX_OUTPUT_NO_DEPTH || id == 0) {
            tex->Release();
            return HR_GFX_OUTOFVIDMEM;
        }
        tex->surfaces_[0]->backendId_ = id;
    } else {
        // Called after the sizes, format and level surfaces are filled in, as the output gets the
        // texture itself to read them from.
        u32 id = output_ ? output_->createTexture(*tex) : ++s_detachedIds;
        if (id == 0) {
            tex->Release();
            return HR_GFX_OUTOFVIDMEM;
        }
        tex->backendId_ = id;
        // Each level's surface carries the texture's id; its level_ tells it apart from the
        // others.
        for (u32 i = 0; i < levels; ++i) tex->surfaces_[i]->backendId_ = id;
    }
    // Tracking comes last, so the device never lists a texture whose creation failed.
    trackResource(tex);
    *out = tex;
    return HR_OK;
}

// ---- Programs ----------------------------------------------------------------------------

GfxProgram::~GfxProgram() {
    if (device_ && device_->output_ && backendId_) device_->output_->destroyProgram(backendId_);
    delete[] name_;
    delete[] uniforms_;
}

// Exact, case-sensitive search; the first match wins. The result points into the program's own
// array and is valid only while the program lives.
const GfxUniform* GfxProgram::findUniform(const char* name) const {
    if (!name) return nullptr;
    for (u32 i = 0; i < uniformCount_; ++i)
        if (std::strcmp(uniforms_[i].name, name) == 0) return &uniforms_[i];
    return nullptr;
}

HResult GfxDevice::CreateProgram(const GfxProgramDesc& desc, GfxProgram** out, char* errors, u32 errorsSize) {
    // Emptied first, so the caller can read `errors` as a string even when a check below fails
    // before the output has written a reason.
    if (errors && errorsSize) errors[0] = 0;
    if (!out) return HR_GFX_INVALIDCALL;
    *out = nullptr;
    if (!desc.vertexSource || !desc.pixelSource || (desc.uniformCount && !desc.uniforms))
        return HR_GFX_INVALIDCALL;
    for (u32 i = 0; i < desc.uniformCount; ++i) {
        const GfxUniform& u = desc.uniforms[i];
        // Requires a terminator inside the name array; without it strcmp in findUniform would read
        // past the end.
        if (std::memchr(u.name, 0, sizeof u.name) == nullptr || u.count == 0) return HR_GFX_INVALIDCALL;
        if (u.type == GFXUNIFORM_SAMPLER) {
            if (u.stage >= GFX_MAX_TEXTURE_STAGES) return HR_GFX_INVALIDCALL;
        } else if (u.type > GFXUNIFORM_COLOR ||
                   static_cast<u64>(u.offset) + gfxUniformBytes(u) > desc.constantBytes) {
            return HR_GFX_INVALIDCALL;
        }
    }
    GfxProgram* p = new GfxProgram();
    const char* name = desc.name ? desc.name : "";
    size_t n = std::strlen(name);
    // Name and uniforms are copied, so the program does not depend on the caller's description
    // after this call.
    p->name_ = new char[n + 1];
    std::memcpy(p->name_, name, n + 1);
    p->uniformCount_ = desc.uniformCount;
    // At least one element is allocated, so the array exists even for a program without uniforms.
    p->uniforms_ = new GfxUniform[desc.uniformCount ? desc.uniformCount : 1];
    if (desc.uniformCount) std::memcpy(p->uniforms_, desc.uniforms, desc.uniformCount * sizeof(GfxUniform));
    p->constantBytes_ = desc.constantBytes;
    static u32 s_detachedIds = 0;
    u32 id = output_ ? output_->createProgram(*p, desc, errors, errorsSize) : ++s_detachedIds;
    if (id == 0) {
        // The program has not been tracked or handed out yet, so it can be deleted directly.
        delete p;
        return HR_E_FAIL;
    }
    p->backendId_ = id;
    trackResource(p);
    *out = p;
    return HR_OK;
}
