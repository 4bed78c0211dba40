// The graphics device of the host: capabilities, scenes, presentation, gamma, and the
// resources the platform layer creates (vertex buffers, declarations, surfaces).
//
// One device object keeps every state and resource; what it draws goes to the
// backend's output: OpenGL in the sdl backend, a recording in the null backend.
#pragma once
#include "host/result.h"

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
    GFXFMT_DXT1     = 0x31545844,  // "DXT1"
    GFXFMT_DXT3     = 0x33545844,
    GFXFMT_DXT5     = 0x35545844,
};
u32 gfxFormatBits(GfxFormat f);  // bits per texel; 0 for unknown

enum GfxPool : u32 { GFXPOOL_DEFAULT = 0, GFXPOOL_MANAGED = 1, GFXPOOL_SYSTEMMEM = 2, GFXPOOL_SCRATCH = 3 };

constexpr u32 GFXUSAGE_RENDERTARGET       = 0x00000001;
constexpr u32 GFXUSAGE_DEPTHSTENCIL       = 0x00000002;
constexpr u32 GFXUSAGE_WRITEONLY          = 0x00000008;
constexpr u32 GFXUSAGE_SOFTWAREPROCESSING = 0x00000010;
constexpr u32 GFXUSAGE_DYNAMIC            = 0x00000200;

constexpr u32 GFXLOCK_DISCARD     = 0x00002000;
constexpr u32 GFXLOCK_NOOVERWRITE = 0x00001000;

constexpr u32 GFXCLEAR_TARGET  = 0x1;
constexpr u32 GFXCLEAR_ZBUFFER = 0x2;
constexpr u32 GFXCLEAR_STENCIL = 0x4;

constexpr u32 GFXSGR_NO_CALIBRATION = 0;
constexpr u32 GFXSGR_CALIBRATE      = 1;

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

struct GfxRect { i32 left, top, right, bottom; };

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

struct GfxSurfaceDesc {
    GfxFormat format;
    u32 type;
    u32 usage;
    GfxPool pool;
    u32 multiSampleType, multiSampleQuality;
    u32 width, height;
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
    GFXDECLTYPE_COLOR = 4, GFXDECLTYPE_UBYTE4 = 5, GFXDECLTYPE_UNUSED = 17,
};
enum GfxDeclUsage : u8 {
    GFXDECLUSAGE_POSITION = 0, GFXDECLUSAGE_BLENDWEIGHT = 1, GFXDECLUSAGE_BLENDINDICES = 2,
    GFXDECLUSAGE_NORMAL = 3, GFXDECLUSAGE_TEXCOORD = 5, GFXDECLUSAGE_POSITIONT = 9,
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

// Reference counted like the platform's objects: created with one reference.
// A resource made by a device is on that device's list of live resources until its
// last reference goes (GfxDevice::liveResources counts them, so tests can find leaks).
class GfxUnknown {
public:
    u32 AddRef() { return ++refs_; }
    u32 Release();
    u32 refCount() const { return refs_; }
    GfxUnknown(const GfxUnknown&) = delete;
    GfxUnknown& operator=(const GfxUnknown&) = delete;
protected:
    GfxUnknown() = default;
    virtual ~GfxUnknown();
    GfxDevice* device_ = nullptr;  // the creating device; null once that device is gone
private:
    friend class GfxDevice;
    u32 refs_ = 1;
    GfxUnknown* liveNext_ = nullptr;
    GfxUnknown* livePrev_ = nullptr;
};

class GfxVertexBuffer : public GfxUnknown {
public:
    HResult Lock(u32 offset, u32 size, void** data, u32 flags);
    HResult Unlock();
    u32 length() const { return length_; }
    u32 usage() const { return usage_; }
    u32 fvf() const { return fvf_; }
    GfxPool pool() const { return pool_; }
    const u8* bytes() const { return data_; }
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

class GfxVertexDeclaration : public GfxUnknown {
public:
    const GfxVertexElement* elements() const { return elements_; }
    u32 count() const { return count_; }  // without the end marker
private:
    friend class GfxDevice;
    GfxVertexDeclaration() = default;
    ~GfxVertexDeclaration() override = default;
    GfxVertexElement elements_[GFX_MAX_DECL_LENGTH] = {};
    u32 count_ = 0;
};

class GfxSurface : public GfxUnknown {
public:
    HResult GetDesc(GfxSurfaceDesc* desc) const { *desc = desc_; return HR_OK; }
    const GfxSurfaceDesc& desc() const { return desc_; }
    u32 backendId() const { return backendId_; }   // the output's handle (GL renderbuffer, ...)
private:
    friend class GfxDevice;
    explicit GfxSurface(const GfxSurfaceDesc& d) : desc_(d) {}
    ~GfxSurface() override;
    GfxSurfaceDesc desc_;
    u32 backendId_ = 0;
    bool implicit_ = false;  // the back buffer's own depth-stencil attachment
};

class GfxOutput;  // the backend behind a device (host/common)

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
    HResult Clear(u32 count, const GfxRect* rects, u32 flags, u32 argb, f32 z, u32 stencil);

    void SetGammaRamp(u32 swapChain, u32 flags, const GfxGammaRamp* ramp);
    void GetGammaRamp(u32 swapChain, GfxGammaRamp* ramp) const;
    u32 gammaFlags() const { return gammaFlags_; }

    HResult CreateVertexBuffer(u32 length, u32 usage, u32 fvf, GfxPool pool, GfxVertexBuffer** out);
    HResult CreateVertexDeclaration(const GfxVertexElement* elements, GfxVertexDeclaration** out);
    HResult CreateDepthStencilSurface(u32 width, u32 height, GfxFormat format, u32 multiSample,
                                      u32 multiSampleQuality, bool discard, GfxSurface** out);
    HResult GetDepthStencilSurface(GfxSurface** out);  // adds a reference
    HResult SetDepthStencilSurface(GfxSurface* surface);
    GfxSurface* currentDepthStencil() const { return depth_; }

    HResult SetSoftwareVertexProcessing(bool software);
    bool GetSoftwareVertexProcessing() const { return softwareVp_; }
    u32 behaviorFlags() const { return behavior_; }

    HResult SetScissorRect(const GfxRect* rect);
    HResult SetViewport(const GfxViewport* vp);
    HResult GetViewport(GfxViewport* vp) const { *vp = viewport_; return HR_OK; }
    HResult SetRenderState(u32 state, u32 value);
    u32 renderState(u32 state) const { return state < 256 ? renderStates_[state] : 0; }
    HResult SetTexture(u32 stage, GfxUnknown* texture);  // the stage holds a reference
    GfxUnknown* texture(u32 stage) const { return stage < 8 ? textures_[stage] : nullptr; }

    // Puts a resource made for this device on its list of live resources (the Create*
    // calls do this; resource kinds of other modules call it too).
    void trackResource(GfxUnknown* resource);

    // A mode change of the framework: new back-buffer size and parameters.
    void resetBackBuffer(const GfxPresentParameters& pp);
    bool inScene() const { return inScene_; }
    u32 sceneCount() const { return scenes_; }
    u32 presentCount() const { return presents_; }
    u32 liveResources() const { return live_; }  // vertex buffers, declarations, surfaces
    GfxOutput* output() const { return output_; }
    // Reads the back buffer as rows of 0xAARRGGBB from the top; false if unavailable.
    bool readBackBuffer(u32* pixels, u32 width, u32 height) const;

    // Test hook: the next BeginScene fails.
    void failNextBeginScene() { failBegin_ = true; }

private:
    friend class GfxUnknown;
    friend class GfxVertexBuffer;
    friend class GfxVertexDeclaration;
    friend class GfxSurface;
    GfxOutput* output_;
    GfxCaps caps_;
    GfxPresentParameters pp_;
    u32 behavior_;
    bool softwareVp_ = false;
    bool inScene_ = false;
    bool failBegin_ = false;
    u32 scenes_ = 0, presents_ = 0;
    GfxGammaRamp gamma_;
    u32 gammaFlags_ = 0;
    GfxSurface* depth_ = nullptr;     // current depth-stencil surface (one reference held)
    GfxSurface* autoDepth_ = nullptr; // the back buffer's 24-bit depth, 8-bit stencil
    GfxRect scissor_ = {};
    GfxViewport viewport_ = {};
    u32 renderStates_[256] = {};
    GfxUnknown* textures_[8] = {};
    u32 live_ = 0;
    GfxUnknown* liveList_ = nullptr;
    void untrackResource(GfxUnknown* resource);
};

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
