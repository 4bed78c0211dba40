// The graphics device of the host: capabilities, render, sampler and texture-stage
// states, textures, render targets and depth-stencil surfaces, vertex and index buffers,
// vertex declarations, shader programs, draw calls, scissor, viewport, clears, gamma,
// scenes and presentation.
//
// One device object keeps every state and resource; what it draws goes to the
// backend's output: OpenGL in the sdl backend, a recording in the null backend.
//
// Conventions the callers rely on (those of the platform the game was written for):
// - Screen and texture rows run from the top; pixel centres lie on integer coordinates,
//   texel centres on half-integers.
// - Clip-space depth runs from 0 (near) to w (far); the viewport maps it to minZ..maxZ.
// - Matrices are row-major and multiply row vectors (translation in elements 12..14).
// - Colours are 0xAARRGGBB words; X8 formats read alpha as 1.
#pragma once
#include "host/result.h"

#include <new>

// ---- Formats, pools, usages, flags ------------------------------------------------
enum GfxFormat : u32 {
    GFXFMT_UNKNOWN  = 0,
    GFXFMT_A8R8G8B8 = 21,
    GFXFMT_X8R8G8B8 = 22,
    GFXFMT_R5G6B5   = 23,
    GFXFMT_X1R5G5B5 = 24,
    GFXFMT_A1R5G5B5 = 25,
    GFXFMT_A4R4G4B4 = 26,
    GFXFMT_A8       = 28,
    GFXFMT_L8       = 50,
    GFXFMT_D24S8    = 75,
    GFXFMT_D16      = 80,
    GFXFMT_INDEX16  = 101,
    GFXFMT_INDEX32  = 102,
    GFXFMT_DXT1     = 0x31545844,  // "DXT1"
    GFXFMT_DXT3     = 0x33545844,
    GFXFMT_DXT5     = 0x35545844,
};
u32 gfxFormatBits(GfxFormat f);  // bits per texel; 0 for unknown
bool gfxFormatIsCompressed(GfxFormat f);  // DXT1/3/5: 4 x 4 blocks of 8 or 16 bytes
bool gfxFormatIsDepth(GfxFormat f);
// Bytes from one row of texels (a row of 4 x 4 blocks for DXT) to the next, and the
// number of such rows, for a level of the given size; 0 for an unknown format.
u32 gfxFormatPitch(GfxFormat f, u32 width);
u32 gfxFormatRows(GfxFormat f, u32 height);

enum GfxPool : u32 { GFXPOOL_DEFAULT = 0, GFXPOOL_MANAGED = 1, GFXPOOL_SYSTEMMEM = 2, GFXPOOL_SCRATCH = 3 };

constexpr u32 GFXUSAGE_RENDERTARGET       = 0x00000001;
constexpr u32 GFXUSAGE_DEPTHSTENCIL       = 0x00000002;
constexpr u32 GFXUSAGE_WRITEONLY          = 0x00000008;
constexpr u32 GFXUSAGE_SOFTWAREPROCESSING = 0x00000010;
constexpr u32 GFXUSAGE_DYNAMIC            = 0x00000200;

constexpr u32 GFXLOCK_READONLY    = 0x00000010;
constexpr u32 GFXLOCK_DISCARD     = 0x00002000;
constexpr u32 GFXLOCK_NOOVERWRITE = 0x00001000;

constexpr u32 GFXCLEAR_TARGET  = 0x1;
constexpr u32 GFXCLEAR_ZBUFFER = 0x2;
constexpr u32 GFXCLEAR_STENCIL = 0x4;

constexpr u32 GFXSGR_NO_CALIBRATION = 0;
constexpr u32 GFXSGR_CALIBRATE      = 1;

constexpr u32 GFXBACKBUFFER_TYPE_MONO = 0;

enum GfxTextureFilter : u32 {
    GFXTEXF_NONE = 0, GFXTEXF_POINT = 1, GFXTEXF_LINEAR = 2, GFXTEXF_ANISOTROPIC = 3,
};

// ---- Render states (the numbers are the state ids) ----------------------------------
enum GfxRenderState : u32 {
    GFXRS_ZENABLE = 7,
    GFXRS_FILLMODE = 8,
    GFXRS_SHADEMODE = 9,
    GFXRS_ZWRITEENABLE = 14,
    GFXRS_ALPHATESTENABLE = 15,
    GFXRS_LASTPIXEL = 16,
    GFXRS_SRCBLEND = 19,
    GFXRS_DESTBLEND = 20,
    GFXRS_CULLMODE = 22,
    GFXRS_ZFUNC = 23,
    GFXRS_ALPHAREF = 24,
    GFXRS_ALPHAFUNC = 25,
    GFXRS_DITHERENABLE = 26,
    GFXRS_ALPHABLENDENABLE = 27,
    GFXRS_FOGENABLE = 28,
    GFXRS_SPECULARENABLE = 29,
    GFXRS_STENCILENABLE = 52,
    GFXRS_STENCILFAIL = 53,
    GFXRS_STENCILZFAIL = 54,
    GFXRS_STENCILPASS = 55,
    GFXRS_STENCILFUNC = 56,
    GFXRS_STENCILREF = 57,
    GFXRS_STENCILMASK = 58,
    GFXRS_STENCILWRITEMASK = 59,
    GFXRS_TEXTUREFACTOR = 60,
    GFXRS_WRAP0 = 128, GFXRS_WRAP1 = 129, GFXRS_WRAP2 = 130, GFXRS_WRAP3 = 131,
    GFXRS_CLIPPING = 136,
    GFXRS_LIGHTING = 137,
    GFXRS_COLORWRITEENABLE = 168,
    GFXRS_BLENDOP = 171,
    GFXRS_SCISSORTESTENABLE = 174,
    GFXRS_SLOPESCALEDEPTHBIAS = 175,
    GFXRS_DEPTHBIAS = 195,
};
constexpr u32 GFX_RENDER_STATES = 256;  // ids below this are kept

enum GfxBlend : u32 {
    GFXBLEND_ZERO = 1, GFXBLEND_ONE = 2, GFXBLEND_SRCCOLOR = 3, GFXBLEND_INVSRCCOLOR = 4,
    GFXBLEND_SRCALPHA = 5, GFXBLEND_INVSRCALPHA = 6, GFXBLEND_DESTALPHA = 7,
    GFXBLEND_INVDESTALPHA = 8, GFXBLEND_DESTCOLOR = 9, GFXBLEND_INVDESTCOLOR = 10,
    GFXBLEND_SRCALPHASAT = 11,
};
enum GfxBlendOp : u32 {
    GFXBLENDOP_ADD = 1, GFXBLENDOP_SUBTRACT = 2, GFXBLENDOP_REVSUBTRACT = 3,
    GFXBLENDOP_MIN = 4, GFXBLENDOP_MAX = 5,
};
enum GfxCmp : u32 {
    GFXCMP_NEVER = 1, GFXCMP_LESS = 2, GFXCMP_EQUAL = 3, GFXCMP_LESSEQUAL = 4,
    GFXCMP_GREATER = 5, GFXCMP_NOTEQUAL = 6, GFXCMP_GREATEREQUAL = 7, GFXCMP_ALWAYS = 8,
};
enum GfxStencilOp : u32 {
    GFXSTENCILOP_KEEP = 1, GFXSTENCILOP_ZERO = 2, GFXSTENCILOP_REPLACE = 3,
    GFXSTENCILOP_INCRSAT = 4, GFXSTENCILOP_DECRSAT = 5, GFXSTENCILOP_INVERT = 6,
    GFXSTENCILOP_INCR = 7, GFXSTENCILOP_DECR = 8,
};
// Culling is by the winding of a triangle as it appears on the screen (rows downward).
enum GfxCull : u32 { GFXCULL_NONE = 1, GFXCULL_CW = 2, GFXCULL_CCW = 3 };
constexpr u32 GFXCOLORWRITE_RED = 1, GFXCOLORWRITE_GREEN = 2, GFXCOLORWRITE_BLUE = 4,
              GFXCOLORWRITE_ALPHA = 8;

// ---- Sampler and texture-stage states -------------------------------------------------
enum GfxSamplerState : u32 {
    GFXSAMP_ADDRESSU = 1, GFXSAMP_ADDRESSV = 2, GFXSAMP_ADDRESSW = 3, GFXSAMP_BORDERCOLOR = 4,
    GFXSAMP_MAGFILTER = 5, GFXSAMP_MINFILTER = 6, GFXSAMP_MIPFILTER = 7,
    GFXSAMP_MIPMAPLODBIAS = 8, GFXSAMP_MAXMIPLEVEL = 9, GFXSAMP_MAXANISOTROPY = 10,
};
constexpr u32 GFX_SAMPLER_STATES = 14;  // ids below this are kept
enum GfxTextureAddress : u32 {
    GFXTADDRESS_WRAP = 1, GFXTADDRESS_MIRROR = 2, GFXTADDRESS_CLAMP = 3, GFXTADDRESS_BORDER = 4,
    GFXTADDRESS_MIRRORONCE = 5,
};
// Texture-stage states are kept and read back; shaders do the stages' work.
constexpr u32 GFX_TEXTURE_STAGE_STATES = 33;  // ids below this are kept
constexpr u32 GFX_MAX_TEXTURE_STAGES = 8;

// ---- Primitives ------------------------------------------------------------------------
enum GfxPrimitiveType : u32 {
    GFXPT_POINTLIST = 1, GFXPT_LINELIST = 2, GFXPT_LINESTRIP = 3,
    GFXPT_TRIANGLELIST = 4, GFXPT_TRIANGLESTRIP = 5, GFXPT_TRIANGLEFAN = 6,
};
// Vertices a draw of `count` primitives reads; 0 for an unknown type. Asked at every draw.
inline u32 gfxPrimitiveVertices(u32 type, u32 count) {
    switch (type) {
    case GFXPT_POINTLIST: return count;
    case GFXPT_LINELIST: return count * 2;
    case GFXPT_LINESTRIP: return count ? count + 1 : 0;
    case GFXPT_TRIANGLELIST: return count * 3;
    case GFXPT_TRIANGLESTRIP: case GFXPT_TRIANGLEFAN: return count ? count + 2 : 0;
    default: return 0;
    }
}

// ---- Capabilities ------------------------------------------------------------------
constexpr u32 GFXPTEXTURECAPS_POW2                 = 0x00000002;
constexpr u32 GFXPTEXTURECAPS_NONPOW2CONDITIONAL   = 0x00000100;
constexpr u32 GFXCAPS2_CANCALIBRATEGAMMA           = 0x00100000;
constexpr u32 GFXCAPS2_FULLSCREENGAMMA             = 0x00020000;

inline u32 gfxShaderVersion(u32 major, u32 minor) { return major << 8 | minor; }

struct GfxCaps {
    u32 deviceType;
    u32 adapterOrdinal;
    u32 caps, caps2, caps3;
    u32 presentationIntervals;
    u32 devCaps;
    u32 primitiveMiscCaps;
    u32 rasterCaps;
    u32 zCmpCaps, srcBlendCaps, destBlendCaps, alphaCmpCaps;
    u32 textureCaps, textureFilterCaps, textureAddressCaps;
    u32 maxTextureWidth, maxTextureHeight;
    u32 maxTextureAspectRatio;
    u32 maxAnisotropy;
    u32 stencilCaps;
    u32 fvfCaps;
    u32 textureOpCaps;
    u32 maxTextureBlendStages, maxSimultaneousTextures;
    u32 vertexProcessingCaps;
    u32 maxActiveLights, maxUserClipPlanes, maxVertexBlendMatrices, maxVertexBlendMatrixIndex;
    f32 maxPointSize;
    u32 maxPrimitiveCount, maxVertexIndex, maxStreams, maxStreamStride;
    u32 vertexShaderVersion;   // 0xFFFE0000 | major << 8 | minor, as reported
    u32 maxVertexShaderConst;
    u32 pixelShaderVersion;    // 0xFFFF0000 | major << 8 | minor
    u32 numSimultaneousRTs;
};

struct GfxAdapterIdentifier {
    char driver[512];
    char description[512];
    char deviceName[32];
    u32 driverVersionLow;
    u32 driverVersionHigh;
    u32 vendorId, deviceId, subSysId, revision;
    u8 deviceIdentifier[16];
    u32 whqlLevel;
};

struct GfxDisplayMode {
    u32 width, height, refreshRate;
    GfxFormat format;
};

struct GfxGammaRamp {
    u16 red[256], green[256], blue[256];
};

struct GfxRect { i32 left, top, right, bottom; };  // right and bottom exclusive

struct GfxViewport {
    u32 x, y, width, height;
    f32 minZ, maxZ;
};

struct GfxPresentParameters {
    u32 backBufferWidth, backBufferHeight;
    GfxFormat backBufferFormat;
    u32 backBufferCount;
    u32 multiSampleType, multiSampleQuality;
    u32 swapEffect;
    void* deviceWindow;
    u32 windowed;
    u32 enableAutoDepthStencil;
    GfxFormat autoDepthStencilFormat;
    u32 flags;
    u32 fullScreenRefreshRate;
    u32 presentationInterval;
};

constexpr u32 GFXRTYPE_SURFACE = 1;
constexpr u32 GFXRTYPE_TEXTURE = 3;

struct GfxSurfaceDesc {
    GfxFormat format;
    u32 type;
    u32 usage;
    GfxPool pool;
    u32 multiSampleType, multiSampleQuality;
    u32 width, height;
};

struct GfxLockedRect {
    i32 pitch;   // bytes from one row (of texels, or of 4 x 4 blocks) to the next
    void* bits;
};

// ---- Vertex declarations -------------------------------------------------------------
struct GfxVertexElement {
    u16 stream;
    u16 offset;
    u8 type;
    u8 method;
    u8 usage;
    u8 usageIndex;
};
constexpr u32 GFX_MAX_DECL_LENGTH = 65;  // elements, with the end marker
constexpr GfxVertexElement GFXDECL_END = {0xFF, 0, 17, 0, 0, 0};

enum GfxDeclType : u8 {
    GFXDECLTYPE_FLOAT1 = 0, GFXDECLTYPE_FLOAT2 = 1, GFXDECLTYPE_FLOAT3 = 2, GFXDECLTYPE_FLOAT4 = 3,
    GFXDECLTYPE_COLOR = 4, GFXDECLTYPE_UBYTE4 = 5, GFXDECLTYPE_SHORT2 = 6, GFXDECLTYPE_SHORT4 = 7,
    GFXDECLTYPE_UBYTE4N = 8, GFXDECLTYPE_UNUSED = 17,
};
u32 gfxDeclTypeBytes(u8 type);  // 0 for an unknown type
enum GfxDeclUsage : u8 {
    GFXDECLUSAGE_POSITION = 0, GFXDECLUSAGE_BLENDWEIGHT = 1, GFXDECLUSAGE_BLENDINDICES = 2,
    GFXDECLUSAGE_NORMAL = 3, GFXDECLUSAGE_PSIZE = 4, GFXDECLUSAGE_TEXCOORD = 5,
    GFXDECLUSAGE_TANGENT = 6, GFXDECLUSAGE_BINORMAL = 7, GFXDECLUSAGE_POSITIONT = 9,
    GFXDECLUSAGE_COLOR = 10,
};

// ---- Vertex format codes ---------------------------------------------------------------
constexpr u32 FVF_XYZ      = 0x002;
constexpr u32 FVF_XYZRHW   = 0x004;
constexpr u32 FVF_XYZB1    = 0x006;
constexpr u32 FVF_POSITION_MASK = 0x400E;
constexpr u32 FVF_NORMAL   = 0x010;
constexpr u32 FVF_DIFFUSE  = 0x040;
constexpr u32 FVF_SPECULAR = 0x080;
constexpr u32 FVF_TEXCOUNT_SHIFT = 8;
constexpr u32 FVF_TEXCOUNT_MASK  = 0xF00;
constexpr u32 FVF_LASTBETA_UBYTE4 = 0x1000;
constexpr u32 FVF_LASTBETA_D3DCOLOR = 0x8000;
constexpr u32 FVF_TEX1     = 0x100;
// Texture coordinate set n has 3 components: FVF_TEXCOORDSIZE3(n).
constexpr u32 fvfTexCoordSize3(u32 n) { return 1u << (n * 2 + 16); }
constexpr u32 fvfTexCoordSize4(u32 n) { return 2u << (n * 2 + 16); }
constexpr u32 fvfTexCoordSize1(u32 n) { return 3u << (n * 2 + 16); }

// ---- Resources -------------------------------------------------------------------------
class GfxDevice;
class GfxTexture;

// Reference counted like the platform's objects: created with one reference.
// A resource made by a device is on that device's list of live resources until its
// last reference goes (GfxDevice::liveResources counts them, so tests can find leaks).
// A texture's level surfaces share the texture's count: a reference to a level keeps
// the whole texture.
class GfxUnknown {
public:
    u32 AddRef() { return owner_ ? owner_->AddRef() : ++refs_; }
    // Inline while another reference stays: dropping a bound object's reference happens at
    // every draw.
    u32 Release() { return !owner_ && refs_ > 1 ? --refs_ : releaseLast(); }
    u32 refCount() const { return owner_ ? owner_->refCount() : refs_; }
    // The object as a texture, null when it is none (cheaper than a cast on every bind).
    virtual GfxTexture* asTexture() { return nullptr; }
    GfxUnknown(const GfxUnknown&) = delete;
    GfxUnknown& operator=(const GfxUnknown&) = delete;
    // Game records hold 4-byte pointers to these objects, so they live below 4 GiB.
    static void* operator new(size_t size);
    static void* operator new(size_t size, const std::nothrow_t&) noexcept;
    static void operator delete(void* p);
protected:
    GfxUnknown() = default;
    virtual ~GfxUnknown();
    GfxDevice* device_ = nullptr;  // the creating device; null once that device is gone
    GfxUnknown* owner_ = nullptr;  // whose count this object shares (a texture's levels)
private:
    friend class GfxDevice;
    u32 releaseLast();  // an owner's count, or this object's last reference (or none left)
    u32 refs_ = 1;
    GfxUnknown* liveNext_ = nullptr;
    GfxUnknown* livePrev_ = nullptr;
};

class GfxVertexBuffer : public GfxUnknown {
public:
    // Every 2D draw locks and unlocks its buffer: kept inline.
    HResult Lock(u32 offset, u32 size, void** data, u32 flags) {
        if (!data) return HR_GFX_INVALIDCALL;
        *data = nullptr;
        if (locked_ || ((flags & GFXLOCK_DISCARD) && (flags & GFXLOCK_NOOVERWRITE))) return HR_GFX_INVALIDCALL;
        // size 0: from the offset to the end of the buffer.
        const u64 end = size == 0 ? length_ : static_cast<u64>(offset) + size;
        if (offset >= length_ || end > length_) return HR_GFX_INVALIDCALL;
        locked_ = true;
        ++locks_;
        lastFlags_ = flags;
        *data = data_ + offset;
        return HR_OK;
    }
    HResult Unlock() {
        if (!locked_) return HR_GFX_INVALIDCALL;
        locked_ = false;
        return HR_OK;
    }
    u32 length() const { return length_; }
    u32 usage() const { return usage_; }
    u32 fvf() const { return fvf_; }
    GfxPool pool() const { return pool_; }
    const u8* bytes() const { return data_; }
    bool locked() const { return locked_; }
    u32 lockCount() const { return locks_; }       // how many locks so far
    u32 lastLockFlags() const { return lastFlags_; }
private:
    friend class GfxDevice;
    GfxVertexBuffer(u32 length, u32 usage, u32 fvf, GfxPool pool);
    ~GfxVertexBuffer() override;
    u8* data_ = nullptr;
    u32 length_, usage_, fvf_;
    GfxPool pool_;
    bool locked_ = false;
    u32 locks_ = 0, lastFlags_ = 0;
};

class GfxIndexBuffer : public GfxUnknown {
public:
    HResult Lock(u32 offset, u32 size, void** data, u32 flags);
    HResult Unlock();
    u32 length() const { return length_; }
    GfxFormat format() const { return format_; }  // GFXFMT_INDEX16 or GFXFMT_INDEX32
    const u8* bytes() const { return data_; }
    bool locked() const { return locked_; }
    // The lowest and highest of `count` (at least one) indices from index `first`, which lie
    // inside the buffer: every draw's check asks. Each block of SPAN_BLOCK indices keeps its
    // own, worked out again when a lock that wrote it ends, so a long list is read only at its
    // ends.
    static constexpr u32 SPAN_BLOCK = 256;
    void span(u32 first, u32 count, u32* lowest, u32* highest) const;
private:
    friend class GfxDevice;
    GfxIndexBuffer(u32 length, u32 usage, GfxFormat format, GfxPool pool);
    ~GfxIndexBuffer() override;
    void keepSpans(u32 offset, u32 size);  // bytes of the lock that ended
    u8* data_ = nullptr;
    u32* spans_ = nullptr;  // lowest and highest of each block; null: every span is read whole
    u32 length_, usage_;
    GfxFormat format_;
    GfxPool pool_;
    bool locked_ = false;
    u32 lockOffset_ = 0, lockSize_ = 0;
};

constexpr u32 GFX_DECL_UNDRAWABLE = 0xFFFFFFFFu;

class GfxVertexDeclaration : public GfxUnknown {
public:
    const GfxVertexElement* elements() const { return elements_; }
    u32 count() const { return count_; }  // without the end marker
    // The least vertex stride the elements fit in; GFX_DECL_UNDRAWABLE when an element is off
    // stream 0 or of no known size.
    u32 span() const { return span_; }
private:
    friend class GfxDevice;
    GfxVertexDeclaration() = default;
    ~GfxVertexDeclaration() override = default;
    GfxVertexElement elements_[GFX_MAX_DECL_LENGTH] = {};
    u32 count_ = 0;
    u32 span_ = 0;
};

// A colour or depth-stencil surface: the back buffer, its depth-stencil attachment, a
// depth-stencil surface of its own, or one level of a texture.
class GfxSurface : public GfxUnknown {
public:
    HResult GetDesc(GfxSurfaceDesc* desc) const { *desc = desc_; return HR_OK; }
    const GfxSurfaceDesc& desc() const { return desc_; }
    u32 backendId() const { return backendId_; }   // the output's handle (GL renderbuffer, ...)
    GfxTexture* container() const { return container_; }  // null for a surface of its own
    u32 level() const { return level_; }
    bool isBackBuffer() const { return backBuffer_; }
private:
    friend class GfxDevice;
    friend class GfxTexture;
    explicit GfxSurface(const GfxSurfaceDesc& d) : desc_(d) {}
    ~GfxSurface() override;
    GfxSurfaceDesc desc_;
    u32 backendId_ = 0;
    bool implicit_ = false;    // the back buffer's own depth-stencil attachment, or the back buffer
    bool backBuffer_ = false;  // the back buffer's colour
    GfxTexture* container_ = nullptr;
    u32 level_ = 0;
};

// A 2D texture of one or more levels (level 0 the largest; each next level halves
// both sizes, down to 1). Managed, system-memory, scratch and dynamic textures keep a
// copy of every level that LockRect hands out; UnlockRect sends the level to the output.
// Render targets and depth-stencil textures live in the output only and cannot be
// locked; they are drawn into through their level surfaces.
class GfxTexture : public GfxUnknown {
public:
    GfxTexture* asTexture() override { return this; }
    u32 GetLevelCount() const { return levels_; }
    HResult GetLevelDesc(u32 level, GfxSurfaceDesc* desc) const;
    // Adds a reference (to the texture) for the caller.
    HResult GetSurfaceLevel(u32 level, GfxSurface** out);
    // `rect` null: the whole level. For DXT formats the rectangle is in texels and must
    // lie on 4 x 4 block edges (or reach the level's edge).
    HResult LockRect(u32 level, GfxLockedRect* locked, const GfxRect* rect, u32 flags);
    HResult UnlockRect(u32 level);

    GfxFormat format() const { return format_; }
    u32 usage() const { return usage_; }
    GfxPool pool() const { return pool_; }
    u32 width() const { return width_; }
    u32 height() const { return height_; }
    u32 levelWidth(u32 level) const;
    u32 levelHeight(u32 level) const;
    u32 backendId() const { return backendId_; }
    // The kept copy of a level (null for render targets and depth textures), and its pitch.
    const u8* levelBytes(u32 level) const;
    u32 levelPitch(u32 level) const;
private:
    friend class GfxDevice;
    GfxTexture() = default;
    ~GfxTexture() override;
    u32 width_ = 0, height_ = 0, levels_ = 0, usage_ = 0;
    GfxFormat format_ = GFXFMT_UNKNOWN;
    GfxPool pool_ = GFXPOOL_MANAGED;
    u32 backendId_ = 0;
    static constexpr u32 MAX_LEVELS = 16;
    GfxSurface* surfaces_[MAX_LEVELS] = {};
    u8* data_[MAX_LEVELS] = {};     // kept copies (lockable textures)
    u32 lockedLevels_ = 0;          // bit per level
    GfxRect lockedRect_[MAX_LEVELS] = {};
    u32 lockFlags_[MAX_LEVELS] = {};
};

// A vertex and a pixel shader linked into one program, with the uniforms it reads from
// a block of constants. Made by the extension library's effects (one per pass); the
// sources are GLSL for the sdl backend, kept as text by the null backend.
enum GfxUniformType : u8 {
    GFXUNIFORM_FLOAT = 0,  // `count` floats
    GFXUNIFORM_VEC4 = 1,   // `count` groups of 4 floats
    GFXUNIFORM_MAT4 = 2,   // `count` row-major 4 x 4 matrices
    GFXUNIFORM_INT = 3,    // `count` i32
    GFXUNIFORM_SAMPLER = 4,  // a 2D texture on texture stage `stage`; no constants
    GFXUNIFORM_COLOR = 5,  // one 0xAARRGGBB word, read by shaders as vec4 (r, g, b, a) / 255
};
constexpr u32 GFX_UNIFORM_NAME = 48;
struct GfxUniform {
    char name[GFX_UNIFORM_NAME];
    GfxUniformType type;
    u8 stage;      // samplers
    u16 count;     // array length (1 for a single value)
    u32 offset;    // bytes into the constant block
};
u32 gfxUniformBytes(const GfxUniform& u);

struct GfxProgramDesc {
    const char* name;            // for logs and recordings ("effect/technique/pass")
    const char* vertexSource;
    const char* pixelSource;
    const GfxUniform* uniforms;
    u32 uniformCount;
    u32 constantBytes;           // size of the constant block
};

class GfxProgram : public GfxUnknown {
public:
    const char* name() const { return name_; }
    const GfxUniform* uniforms() const { return uniforms_; }
    u32 uniformCount() const { return uniformCount_; }
    u32 constantBytes() const { return constantBytes_; }
    // Finds a uniform by name; null when the program has none of that name.
    const GfxUniform* findUniform(const char* name) const;
    u32 backendId() const { return backendId_; }
private:
    friend class GfxDevice;
    GfxProgram() = default;
    ~GfxProgram() override;
    char* name_ = nullptr;
    GfxUniform* uniforms_ = nullptr;
    u32 uniformCount_ = 0, constantBytes_ = 0;
    u32 backendId_ = 0;
};

class GfxOutput;  // the backend behind a device (host/common)
struct GfxDrawCall;

// ---- The device ------------------------------------------------------------------------
class GfxDevice {
public:
    GfxDevice(GfxOutput* output, const GfxCaps& caps, const GfxPresentParameters& pp, u32 behaviorFlags);
    ~GfxDevice();  // releases its own references; resources still alive are detached
    GfxDevice(const GfxDevice&) = delete;
    GfxDevice& operator=(const GfxDevice&) = delete;

    HResult GetDeviceCaps(GfxCaps* caps) const { *caps = caps_; return HR_OK; }
    const GfxPresentParameters& presentParameters() const { return pp_; }

    HResult BeginScene();
    HResult EndScene();
    HResult Present();
    // Clears the current render target and depth-stencil surface inside the viewport
    // (and the scissor rectangle while the scissor test is on).
    HResult Clear(u32 count, const GfxRect* rects, u32 flags, u32 argb, f32 z, u32 stencil);

    void SetGammaRamp(u32 swapChain, u32 flags, const GfxGammaRamp* ramp);
    void GetGammaRamp(u32 swapChain, GfxGammaRamp* ramp) const;
    u32 gammaFlags() const { return gammaFlags_; }

    // Resources.
    HResult CreateVertexBuffer(u32 length, u32 usage, u32 fvf, GfxPool pool, GfxVertexBuffer** out);
    HResult CreateIndexBuffer(u32 length, u32 usage, GfxFormat format, GfxPool pool, GfxIndexBuffer** out);
    HResult CreateVertexDeclaration(const GfxVertexElement* elements, GfxVertexDeclaration** out);
    // levels 0: the whole chain down to 1 x 1. Render targets: default pool, a colour
    // format that is not DXT. Depth-stencil textures: default pool, D16 or D24S8.
    HResult CreateTexture(u32 width, u32 height, u32 levels, u32 usage, GfxFormat format,
                          GfxPool pool, GfxTexture** out);
    HResult CreateDepthStencilSurface(u32 width, u32 height, GfxFormat format, u32 multiSample,
                                      u32 multiSampleQuality, bool discard, GfxSurface** out);
    // Compiles and links; on failure `errors` (when given) receives the compiler's text.
    HResult CreateProgram(const GfxProgramDesc& desc, GfxProgram** out, char* errors = nullptr,
                          u32 errorsSize = 0);

    // Targets. Each Get adds a reference for the caller.
    HResult GetBackBuffer(u32 swapChain, u32 index, u32 type, GfxSurface** out);
    HResult GetRenderTarget(u32 index, GfxSurface** out);
    // Index 0 only. A colour surface: the back buffer or a level of a render-target
    // texture. Resets the viewport to the whole surface and the scissor rectangle with it.
    HResult SetRenderTarget(u32 index, GfxSurface* surface);
    HResult GetDepthStencilSurface(GfxSurface** out);
    HResult SetDepthStencilSurface(GfxSurface* surface);  // null: none
    GfxSurface* currentDepthStencil() const { return depth_; }
    GfxSurface* currentRenderTarget() const { return target_; }
    // Copies between render targets (the back buffer and render-target texture levels),
    // scaling with `filter`. null rectangles: whole surfaces.
    HResult StretchRect(GfxSurface* source, const GfxRect* sourceRect, GfxSurface* dest,
                        const GfxRect* destRect, u32 filter);

    HResult SetSoftwareVertexProcessing(bool software);
    bool GetSoftwareVertexProcessing() const { return softwareVp_; }
    u32 behaviorFlags() const { return behavior_; }

    HResult SetScissorRect(const GfxRect* rect);
    HResult GetScissorRect(GfxRect* rect) const { if (!rect) return HR_GFX_INVALIDCALL; *rect = scissor_; return HR_OK; }
    HResult SetViewport(const GfxViewport* vp);
    HResult GetViewport(GfxViewport* vp) const { *vp = viewport_; return HR_OK; }

    // States.
    // Set and read at every draw: kept inline.
    HResult SetRenderState(u32 state, u32 value) {
        if (state >= GFX_RENDER_STATES) return HR_GFX_INVALIDCALL;
        renderStates_[state] = value;
        return HR_OK;
    }
    HResult GetRenderState(u32 state, u32* value) const;
    u32 renderState(u32 state) const { return state < GFX_RENDER_STATES ? renderStates_[state] : 0; }
    HResult SetSamplerState(u32 sampler, u32 type, u32 value) {
        if (sampler >= GFX_MAX_TEXTURE_STAGES || type >= GFX_SAMPLER_STATES) return HR_GFX_INVALIDCALL;
        u32& held = samplerStates_[sampler][type];
        if (held != value) {
            held = value;
            bindSerial_ = ++bindChanges_;
        }
        return HR_OK;
    }
    HResult GetSamplerState(u32 sampler, u32 type, u32* value) const;
    u32 samplerState(u32 sampler, u32 type) const {
        return sampler < GFX_MAX_TEXTURE_STAGES && type < GFX_SAMPLER_STATES ? samplerStates_[sampler][type] : 0;
    }
    HResult SetTextureStageState(u32 stage, u32 type, u32 value);
    HResult GetTextureStageState(u32 stage, u32 type, u32* value) const;
    // Any texture (the stage holds a reference); only GfxTexture objects are sampled.
    HResult SetTexture(u32 stage, GfxUnknown* texture) {
        if (stage >= GFX_MAX_TEXTURE_STAGES) return HR_GFX_INVALIDCALL;
        if (textures_[stage] == texture) return HR_OK;  // most binds bind what is bound
        return bindTexture(stage, texture);
    }
    // The same for a texture the caller holds as one: bound without asking what it is.
    HResult SetTextureKnown(u32 stage, GfxTexture* texture);
    GfxUnknown* texture(u32 stage) const { return stage < GFX_MAX_TEXTURE_STAGES ? textures_[stage] : nullptr; }
    // Changes with every change of a bound texture or a sampler state: a caller that bound
    // what it wanted and finds the same serial later knows the stages still hold it.
    u32 bindSerial() const { return bindSerial_; }

    // Vertex input.
    // Also sets the declaration of that format. Every draw sets it; most keep the last one.
    HResult SetFVF(u32 fvf) { return fvf != 0 && fvf == fvf_ && decl_ ? HR_OK : changeFVF(fvf); }
    u32 GetFVF() const { return fvf_; }
    HResult SetVertexDeclaration(GfxVertexDeclaration* decl);  // clears the FVF
    GfxVertexDeclaration* vertexDeclaration() const { return decl_; }
    // Most draws bind what is bound (checked when it was bound; a buffer keeps its length).
    HResult SetStreamSource(u32 stream, GfxVertexBuffer* vb, u32 offset, u32 stride) {
        if (stream == 0 && vb && vb == stream_ && offset == streamOffset_ && stride == streamStride_) return HR_OK;
        if (stream == 0 && vb && stride != 0 && offset < vb->length()) {  // the 2D draws take turns between two
            vb->AddRef();
            GfxVertexBuffer* const old = stream_;
            stream_ = vb;
            if (old) old->Release();
            streamOffset_ = offset;
            streamStride_ = stride;
            streamLimit_ = (vb->length() - offset) / stride;
            return HR_OK;
        }
        return bindStream(stream, vb, offset, stride);
    }
    HResult SetIndices(GfxIndexBuffer* ib);
    GfxVertexBuffer* streamSource(u32 stream) const { return stream == 0 ? stream_ : nullptr; }
    GfxIndexBuffer* indices() const { return indices_; }

    // Shaders: the program and the block of constants it reads (copied).
    HResult SetProgram(GfxProgram* program);
    GfxProgram* program() const { return program_; }
    HResult SetProgramConstants(const void* data, u32 bytes);
    // The same with a stamp that names this content of the caller's block (never 0, never
    // given to another content by any caller): the device keeps the last few stamped blocks
    // in buffers of its own, and a block it still keeps is set again without a copy.
    HResult SetProgramConstantsStamped(const void* data, u32 bytes, u64 stamp) {
        // Two blocks taking turns: the one set before the current one is looked at first.
        const KeptBlock& k = kept_[keptPrevious_];
        if (stamp && k.stamp == stamp && k.setBytes == bytes && (k.bytes || !bytes) && (data || !bytes)) {
            selectKept(keptPrevious_, bytes);
            return HR_OK;
        }
        return setConstantsKept(data, bytes, stamp);
    }

    // Draw calls. Primitive counts of 0 draw nothing and succeed.
    HResult DrawPrimitive(u32 type, u32 startVertex, u32 primitiveCount);
    // Several primitives of one type whose vertices follow each other from startVertex, with
    // the same states: each reaches the output as a draw of its own, as `runs` DrawPrimitive
    // calls would (runs of no primitive are left out). Refused whole when any would read past
    // the stream.
    HResult DrawPrimitiveRuns(u32 type, u32 startVertex, const u32* primitiveCounts, u32 runs);
    // The same two draws with `program` in place of the bound one, which stays bound: what
    // setting the program, drawing and setting the bound one again would do, without the two
    // changes of the binding. DrawPrimitiveWith is inline, in host/common/gfx_submit.h.
    HResult DrawPrimitiveWith(GfxProgram* program, u32 type, u32 startVertex, u32 primitiveCount);
    HResult DrawPrimitiveRunsWith(GfxProgram* program, u32 type, u32 startVertex, const u32* primitiveCounts,
                                  u32 runs);
    HResult DrawIndexedPrimitive(u32 type, i32 baseVertex, u32 minIndex, u32 numVertices,
                                 u32 startIndex, u32 primitiveCount);
    HResult DrawIndexedPrimitiveWith(GfxProgram* program, u32 type, i32 baseVertex, u32 startIndex,
                                     u32 primitiveCount);
    HResult DrawPrimitiveUP(u32 type, u32 primitiveCount, const void* vertices, u32 stride);
    HResult DrawIndexedPrimitiveUP(u32 type, u32 minIndex, u32 numVertices, u32 primitiveCount,
                                   const void* indices, GfxFormat indexFormat,
                                   const void* vertices, u32 stride);
    u32 drawCount() const { return draws_; }

    // Puts a resource made for this device on its list of live resources (the Create*
    // calls do this; resource kinds of other modules call it too).
    void trackResource(GfxUnknown* resource);

    // A mode change of the framework: new back-buffer size and parameters.
    void resetBackBuffer(const GfxPresentParameters& pp);
    bool inScene() const { return inScene_; }
    // Changes with every change of the program constant block: a caller that set the block and
    // finds the same serial later knows the block still holds what it set.
    u32 constantsSerial() const { return constantsSerial_; }
    u32 sceneCount() const { return scenes_; }
    u32 presentCount() const { return presents_; }
    u32 liveResources() const { return live_; }  // buffers, declarations, surfaces, textures, programs
    GfxOutput* output() const { return output_; }
    // Reads the last presented frame as rows of 0xAARRGGBB from the top; false if unavailable.
    bool readBackBuffer(u32* pixels, u32 width, u32 height) const;
    // Reads a render target's current content (the back buffer before it is presented,
    // or a render-target texture level), rows from the top; false if unavailable.
    bool readRenderTarget(GfxSurface* surface, u32* pixels, u32 width, u32 height) const;

    // Starts a copy of the back buffer's depth for reading later, tagged by the caller;
    // false when the output cannot read depth. DepthReadback hands out the newest copy that
    // has arrived since the last one it handed out (rows from the top, depth 0..1, valid
    // until the next call), without waiting for one that has not.
    bool RequestDepthReadback(u32 tag);
    bool DepthReadback(u32* tag, const f32** depth, u32* width, u32* height);

    // Test hook: the next BeginScene fails.
    void failNextBeginScene() { failBegin_ = true; }

private:
    friend class GfxUnknown;
    friend class GfxVertexBuffer;
    friend class GfxIndexBuffer;
    friend class GfxVertexDeclaration;
    friend class GfxSurface;
    friend class GfxTexture;
    friend class GfxProgram;
    GfxOutput* output_;
    GfxCaps caps_;
    GfxPresentParameters pp_;
    u32 behavior_;
    bool softwareVp_ = false;
    bool inScene_ = false;
    bool failBegin_ = false;
    u32 scenes_ = 0, presents_ = 0, draws_ = 0;
    GfxGammaRamp gamma_;
    u32 gammaFlags_ = 0;
    GfxSurface* depth_ = nullptr;      // current depth-stencil surface (one reference held)
    GfxSurface* autoDepth_ = nullptr;  // the back buffer's 24-bit depth, 8-bit stencil
    GfxSurface* backBuffer_ = nullptr; // the back buffer's colour
    GfxSurface* target_ = nullptr;     // current render target (one reference held)
    GfxRect scissor_ = {};
    GfxViewport viewport_ = {};
    u32 renderStates_[GFX_RENDER_STATES] = {};
    u32 samplerStates_[GFX_MAX_TEXTURE_STAGES][GFX_SAMPLER_STATES] = {};
    u32 stageStates_[GFX_MAX_TEXTURE_STAGES][GFX_TEXTURE_STAGE_STATES] = {};
    GfxUnknown* textures_[GFX_MAX_TEXTURE_STAGES] = {};
    // Each bound object seen as a texture (null when it is none), found when it is bound: it
    // lives as long as the reference in textures_ beside it.
    GfxTexture* textureViews_[GFX_MAX_TEXTURE_STAGES] = {};
    u32 fvf_ = 0;
    // One reference held, except for a declaration of the format cache (declCached_), which
    // the cache keeps alive: formats change at most draws, and the cache's entries need no
    // counting while they are current.
    GfxVertexDeclaration* decl_ = nullptr;
    bool declCached_ = false;
    void holdDecl(GfxVertexDeclaration* decl, bool cached) {
        if (decl == decl_ && cached == declCached_) return;
        if (decl && !cached) decl->AddRef();
        GfxVertexDeclaration* const old = decl_;
        const bool oldCached = declCached_;
        decl_ = decl;
        declCached_ = cached;
        if (old && !oldCached) old->Release();
    }
    GfxVertexDeclaration* fvfDecls_[16] = {};  // declarations made for SetFVF, by format
    u32 fvfDeclCodes_[16] = {};
    // The slots of the last two formats set, the last first: draws mostly take turns between
    // two formats. A slot is trusted only while it still holds that format.
    u8 fvfRecent_[2] = {0, 0};
    GfxVertexBuffer* stream_ = nullptr;
    u32 streamOffset_ = 0, streamStride_ = 0;
    u32 streamLimit_ = 0;  // whole vertices of the bound stream past its offset
    GfxIndexBuffer* indices_ = nullptr;
    GfxProgram* program_ = nullptr;
    // The constant block lives in one of a few buffers; constants_ is the current one's.
    static constexpr u32 KEPT_BLOCKS = 4;
    struct KeptBlock {
        u8* bytes = nullptr;
        u32 capacity = 0;
        u32 setBytes = 0;  // the stamped block's own length
        u64 stamp = 0;     // 0: not a stamped block (or changed since)
    };
    KeptBlock kept_[KEPT_BLOCKS];
    u32 keptCurrent_ = 0, keptPrevious_ = 1, keptNext_ = 1;
    HResult setConstantsKept(const void* data, u32 bytes, u64 stamp);  // the rest of the look-up
    // The kept block `i` of `bytes` becomes the current block, as it was set.
    void selectKept(u32 i, u32 bytes) {
        if (i != keptCurrent_) keptPrevious_ = keptCurrent_;
        keptCurrent_ = i;
        constants_ = kept_[i].bytes;
        constantCapacity_ = kept_[i].capacity;
        constantBytes_ = bytes;
        ++constantsSerial_;
    }
    u8* constants_ = nullptr;
    u32 constantBytes_ = 0, constantCapacity_ = 0;
    u32 constantsSerial_ = 0;          // counts the changes of the constant block
    bool growConstants(u32 bytes);  // room for `bytes`, what is set kept; false when out of memory
    u32 live_ = 0;
    GfxUnknown* liveList_ = nullptr;
    void untrackResource(GfxUnknown* resource);
    void setDefaultStates();
    void targetSize(u32* width, u32* height) const;
    // Numbers the changes of textures_ and samplerStates_ from one count for every device, so
    // that no two devices (one made where another was) ever show the same serial.
    static inline u32 bindChanges_ = 0;
    u32 bindSerial_ = 0;
    HResult bindTexture(u32 stage, GfxUnknown* texture);
    HResult changeFVF(u32 fvf);
    u32 fvfSlot(u32 fvf);  // the slot holding a declaration for the format (made if need be); 16: none
    HResult bindStream(u32 stream, GfxVertexBuffer* vb, u32 offset, u32 stride);
    // The draw record handed to the output, kept from draw to draw: each group of what the
    // draws share is filled again only when it changed since the last draw (its bit in
    // callStale_), the program and constants when they differ from the record's; each draw's
    // own words are filled by the draw.
    enum : u32 {
        SHARE_LAYOUT = 1,           // declaration and format
        SHARE_TARGET = 2,           // viewport, scissor rectangle, target size, scene
        SHARE_TEXTURE_STAGE = 256,  // the texture of stage 0; stage n has the bit n places on
        SHARE_TEXTURES = SHARE_TEXTURE_STAGE * ((1u << GFX_MAX_TEXTURE_STAGES) - 1),
        SHARE_ALL = SHARE_LAYOUT | SHARE_TARGET | SHARE_TEXTURES,
    };
    GfxDrawCall* call_ = nullptr;
    u32 callStale_ = SHARE_ALL;
    u32 callConstants_ = 0;
    GfxProgram* callProgram_ = nullptr;
    bool callFilled_ = false;  // the program and constants words have been filled once
    void shareChanged(u32 parts) { callStale_ |= parts; }
    HResult submit(u32 type, u32 primitiveCount, GfxProgram* program);
};

// Nearly every draw binds another texture than the last (or none): kept inline.
inline HResult GfxDevice::SetTextureKnown(u32 stage, GfxTexture* texture) {
    if (stage >= GFX_MAX_TEXTURE_STAGES) return HR_GFX_INVALIDCALL;
    GfxUnknown* const old = textures_[stage];
    if (old == texture) return HR_OK;
    if (texture) texture->AddRef();
    textures_[stage] = texture;
    if (old) old->Release();
    textureViews_[stage] = texture;
    bindSerial_ = ++bindChanges_;
    shareChanged(SHARE_TEXTURE_STAGE << stage);
    return HR_OK;
}

// ---- The graphics object: adapters and their modes -----------------------------------
constexpr u32 GFX_CREATE_SOFTWARE_VERTEXPROCESSING = 0x20;
constexpr u32 GFX_CREATE_HARDWARE_VERTEXPROCESSING = 0x40;
constexpr u32 GFX_CREATE_MIXED_VERTEXPROCESSING    = 0x80;
constexpr u32 GFX_DEVTYPE_HAL = 1;

class GfxSystem {
public:
    u32 GetAdapterCount() const { return 1; }
    u32 GetAdapterModeCount(u32 adapter, GfxFormat format) const;
    HResult EnumAdapterModes(u32 adapter, GfxFormat format, u32 index, GfxDisplayMode* mode) const;
    HResult GetAdapterDisplayMode(u32 adapter, GfxDisplayMode* mode) const;
    HResult GetAdapterIdentifier(u32 adapter, u32 flags, GfxAdapterIdentifier* id) const;
    HResult GetDeviceCaps(u32 adapter, u32 deviceType, GfxCaps* caps) const;

    // Set by the backend (and by tests, to offer a given adapter).
    void setModes(const GfxDisplayMode* modes, u32 count);
    void setCaps(const GfxCaps& caps) { caps_ = caps; }
    void setIdentifier(const GfxAdapterIdentifier& id) { id_ = id; }
    void setDesktopMode(const GfxDisplayMode& m) { desktop_ = m; }
    const GfxCaps& caps() const { return caps_; }

private:
    GfxDisplayMode modes_[256] = {};
    u32 modeCount_ = 0;
    GfxDisplayMode desktop_ = {640, 480, 60, GFXFMT_X8R8G8B8};
    GfxCaps caps_ = {};
    GfxAdapterIdentifier id_ = {};
};
