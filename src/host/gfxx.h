// The extension library of the host's graphics: vertex sizes and declarations of
// vertex format codes, memory buffers, and effects (shader programs with their
// parameters, techniques and passes) loaded from effect files, with pools that share
// parameters between effects and include files read through the caller's handler.
//
// Effect files are text. A header of lines, each starting with a keyword, comes first;
// the line "glsl" ends it and everything after it is GLSL 3.30 code shared by every
// pass. Lines starting with "//" and empty lines are ignored in the header.
//
//   effect NAME                    the effect's name (recordings and logs use it)
//   param [shared] TYPE NAME[N] [= v1 v2 ...]
//                                  TYPE: float, vec4, mat4 (row-major, multiplying row
//                                  vectors: GLSL's `m * v`), int or color (a 0xAARRGGBB
//                                  word, read in GLSL as vec4(r, g, b, a) / 255); [N]
//                                  makes an array. shared: the value lives in the pool
//                                  and is seen by every effect of that pool declaring
//                                  the same shared name and type.
//   param sampler NAME STAGE       a 2D texture read from texture stage STAGE (0..7)
//   technique NAME                 starts a technique
//   require textures N             the technique needs N simultaneous textures
//   pass NAME VERTEXFN PIXELFN     starts a pass of the technique: GLSL functions
//                                  (void, no arguments) that run as the vertex and the
//                                  pixel shader's main
//   state STATE VALUE              a render state the pass sets (names of GfxRenderState
//                                  without "GFXRS_", values as numbers or names such as
//                                  TRUE, NONE, CCW, SRCALPHA, LESSEQUAL, KEEP, ...)
//   sampler STAGE STATE VALUE      a sampler state the pass sets (ADDRESSU, MINFILTER,
//                                  ...; WRAP, CLAMP, POINT, LINEAR, ...)
//   glsl                           the rest of the file is the code
//
// In the code, `#include "file"` lines are replaced by the file the include handler
// gives (nested up to 8 deep). ORVANE_VERTEX or ORVANE_PIXEL is defined for the stage
// being compiled, with the caller's macros. Parameters are declared as uniforms of the
// same names. The output adds its own prelude; in the sdl backend that is:
//   vertex: in vec4 in_position (POSITION, or POSITIONT: x, y in pixels, z, rhw),
//           in_color0, in_color1 (COLOR as rgba 0..1), in_normal, in_texcoord0..3,
//           in_blendweight, in_blendindices (UBYTE4 as 0..255, COLOR as 0..1);
//           bool hostPretransformed(); vec4 hostClip(vec4 clip) turns a clip position
//           (depth 0..w) into the output's; vec4 hostFromScreen(vec4 xyzrhw);
//           vec4 hostTransform(vec4 position, mat4 modelview, mat4 projection) does
//           whichever of the two the vertex layout asks for (every vertex function
//           sets gl_Position through one of these three); bool hostHas(int
//           location) (0 position, 1 and 2 colours, 3 normal, 4..7 texture
//           coordinates, 8 blend weight, 9 blend indices): the layout supplies it;
//           ivec4 hostBlendIndices() reads the indices whether they come as UBYTE4 or
//           as a colour.
//   pixel:  void hostOutput(vec4 colour) applies the alpha test and writes the pixel;
//           vec4 hostTextureFactor() is the TEXTUREFACTOR state as rgba 0..1;
//           bool hostTextured(int stage): a texture is bound on that stage.
#pragma once
#include "host/gfx.h"

u32 gfxxFvfVertexSize(u32 fvf);  // bytes per vertex
// Fills `out` (GFX_MAX_DECL_LENGTH elements) with the declaration of a vertex format,
// ending with GFXDECL_END.
HResult gfxxDeclaratorFromFvf(u32 fvf, GfxVertexElement* out);

// ---- Buffers -----------------------------------------------------------------------------
class GfxxBuffer : public GfxUnknown {
public:
    void* GetBufferPointer() { return data_; }
    u32 GetBufferSize() const { return size_; }
private:
    friend HResult gfxxCreateBuffer(u32 size, GfxxBuffer** out);
    GfxxBuffer() = default;
    ~GfxxBuffer() override;
    u8* data_ = nullptr;
    u32 size_ = 0;
};
HResult gfxxCreateBuffer(u32 size, GfxxBuffer** out);

// ---- Effects -----------------------------------------------------------------------------
class GfxxEffect;
class GfxxEffectPool;

// A parameter, technique or pass: either what the Get*ByName and Get* calls return,
// or simply the name as a string.
typedef const char* GfxxHandle;

struct GfxxMacro {
    const char* name;        // null ends the list
    const char* definition;
};

enum GfxxIncludeType : u32 { GFXXINC_LOCAL = 0, GFXXINC_SYSTEM = 1 };

// Reads include files for an effect. Open hands out the file's bytes (which stay the
// handler's until Close); a failure fails the effect.
class GfxxInclude {
public:
    virtual HResult Open(GfxxIncludeType type, const char* fileName, const void* parentData,
                         const void** data, u32* bytes) = 0;
    virtual HResult Close(const void* data) = 0;
protected:
    ~GfxxInclude() = default;
};

enum GfxxParameterType : u32 {
    GFXXPT_FLOAT = GFXUNIFORM_FLOAT, GFXXPT_VEC4 = GFXUNIFORM_VEC4, GFXXPT_MAT4 = GFXUNIFORM_MAT4,
    GFXXPT_INT = GFXUNIFORM_INT, GFXXPT_SAMPLER = GFXUNIFORM_SAMPLER, GFXXPT_COLOR = GFXUNIFORM_COLOR,
};

struct GfxxParameterDesc {
    const char* name;
    GfxxParameterType type;
    u32 elements;   // array length, 1 for a single value
    u32 bytes;      // size of the value (0 for a sampler)
    bool shared;
};

struct GfxxTechniqueDesc {
    const char* name;
    u32 passes;
};

struct GfxxPassDesc {
    const char* name;
};

struct GfxxEffectDesc {
    const char* name;  // from the file's "effect" line
    u32 parameters;
    u32 techniques;
};

// Begin flags.
constexpr u32 GFXXFX_DONOTSAVESTATE = 1;         // the passes' states stay after End
constexpr u32 GFXXFX_DONOTSAVESHADERSTATE = 2;   // the program stays after End
constexpr u32 GFXXFX_DONOTSAVESAMPLERSTATE = 4;  // the passes' sampler states stay after End

// Creation flags.
constexpr u32 GFXXSHADER_SKIPVALIDATION = 0x2;

HResult gfxxCreateEffectPool(GfxxEffectPool** out);

// Parses and builds an effect: every pass's program is made on the device. Failure:
// errors (when asked for) holds the reason, text ending in a zero byte.
HResult gfxxCreateEffect(GfxDevice* device, const void* data, u32 size, const GfxxMacro* defines,
                         GfxxInclude* include, u32 flags, GfxxEffectPool* pool,
                         GfxxEffect** effect, GfxxBuffer** errors);

class GfxxEffect : public GfxUnknown {
public:
    HResult GetDesc(GfxxEffectDesc* desc) const;
    const char* name() const;

    GfxxHandle GetParameter(GfxxHandle parent, u32 index) const;
    GfxxHandle GetParameterByName(GfxxHandle parent, const char* name) const;
    HResult GetParameterDesc(GfxxHandle parameter, GfxxParameterDesc* desc) const;

    GfxxHandle GetTechnique(u32 index) const;
    GfxxHandle GetTechniqueByName(const char* name) const;
    HResult GetTechniqueDesc(GfxxHandle technique, GfxxTechniqueDesc* desc) const;
    GfxxHandle GetPass(GfxxHandle technique, u32 index) const;
    HResult GetPassDesc(GfxxHandle pass, GfxxPassDesc* desc) const;
    HResult ValidateTechnique(GfxxHandle technique) const;
    // The valid technique after `technique` (null: from the first); HR_FALSE with a null
    // handle when there is none.
    HResult FindNextValidTechnique(GfxxHandle technique, GfxxHandle* next) const;
    HResult SetTechnique(GfxxHandle technique);
    GfxxHandle GetCurrentTechnique() const;

    // Values. Matrices are 16 floats, row-major; vectors 4 floats.
    HResult SetValue(GfxxHandle parameter, const void* data, u32 bytes);
    HResult GetValue(GfxxHandle parameter, void* data, u32 bytes) const;
    HResult SetMatrix(GfxxHandle parameter, const f32* matrix);
    HResult SetMatrixArray(GfxxHandle parameter, const f32* matrices, u32 count);
    HResult SetMatrixPointerArray(GfxxHandle parameter, const f32* const* matrices, u32 count);
    HResult GetMatrix(GfxxHandle parameter, f32* matrix) const;
    HResult SetVector(GfxxHandle parameter, const f32* vector);
    HResult SetVectorArray(GfxxHandle parameter, const f32* vectors, u32 count);
    HResult GetVector(GfxxHandle parameter, f32* vector) const;
    HResult SetFloat(GfxxHandle parameter, f32 value);
    HResult SetFloatArray(GfxxHandle parameter, const f32* values, u32 count);
    HResult GetFloat(GfxxHandle parameter, f32* value) const;
    HResult SetInt(GfxxHandle parameter, i32 value);
    HResult SetBool(GfxxHandle parameter, bool value);
    HResult SetTexture(GfxxHandle parameter, GfxUnknown* texture);  // the effect holds a reference
    GfxUnknown* texture(GfxxHandle parameter) const;

    // Drawing: Begin gives the current technique's pass count; each pass between
    // BeginPass and EndPass sets its states and program and hands the parameters to the
    // device; CommitChanges hands over what changed inside a pass. End puts back what
    // Begin saved (see the flags).
    HResult Begin(u32* passes, u32 flags);
    HResult BeginPass(u32 pass);
    HResult CommitChanges();
    HResult EndPass();
    HResult End();
    bool active() const;  // between Begin and End
    // Every pass of the current technique drawing `runs` primitives of `type` from `start`
    // (DrawPrimitive for one run, DrawPrimitiveRuns for more), as Begin (no flags), each pass
    // between BeginPass and EndPass, and End would leave the device, when no pass of the
    // technique sets render or sampler states; *result is the last draw's. False, with nothing
    // done, for any other technique, or while the effect is active, lost or not valid.
    bool DrawPassesPlain(u32 type, u32 start, const u32* primitiveCounts, u32 runs, HResult* result);
    // The same for one indexed draw (DrawIndexedPrimitive) from the bound index buffer.
    bool DrawIndexedPassesPlain(u32 type, i32 baseVertex, u32 startIndex, u32 primitiveCount, HResult* result);

    HResult OnLostDevice();
    HResult OnResetDevice();
    bool lost() const;

    struct Impl;
private:
    friend HResult gfxxCreateEffect(GfxDevice*, const void*, u32, const GfxxMacro*, GfxxInclude*,
                                    u32, GfxxEffectPool*, GfxxEffect**, GfxxBuffer**);
    GfxxEffect();
    ~GfxxEffect() override;
    // Whether the current technique's passes set no state (worked out once a technique).
    bool plainTechnique();
    Impl* impl_;
};

class GfxxEffectPool : public GfxUnknown {
public:
    struct Impl;
    Impl* impl() const { return impl_; }
    u32 sharedCount() const;  // shared parameters held
private:
    friend HResult gfxxCreateEffectPool(GfxxEffectPool** out);
    GfxxEffectPool();
    ~GfxxEffectPool() override;
    Impl* impl_;
};

// ---- Textures from DDS in memory (DirectDraw Surface files) -------------------------------
// Uncompressed 16- and 32-bit formats (R5G6B5, X1R5G5B5, A1R5G5B5, A4R4G4B4, A8R8G8B8,
// X8R8G8B8), DXT1, DXT3 and DXT5, with their mip chains. A file that is short, names an
// unknown format, a cube or volume texture, a size of 0 or a mip count beyond its chain is
// refused with HR_GFX_INVALIDCALL; the output is then null.
constexpr u32 GFXX_DEFAULT = 0xFFFFFFFFu;    // sizes and mip levels: as the file has them
constexpr u32 GFXX_FROM_FILE = 0xFFFFFFFDu;  // mip levels: as the file has them
constexpr u32 GFXX_RESOURCE_TEXTURE = 3;
constexpr u32 GFXX_IFF_DDS = 4;

struct GfxxImageInfo {
    u32 width, height, depth;
    u32 mipLevels;          // levels stored in the file
    GfxFormat format;
    u32 resourceType;       // GFXX_RESOURCE_TEXTURE
    u32 imageFileFormat;    // GFXX_IFF_DDS
};

HResult gfxxGetImageInfoFromFileInMemory(const void* data, u32 size, GfxxImageInfo* info);
// width, height: GFXX_DEFAULT, 0 or the file's own size (the image is never scaled).
// mipLevels: GFXX_DEFAULT, GFXX_FROM_FILE or 0 take the file's chain, a smaller count
// its first levels (no level is made that the file does not hold). format:
// GFXFMT_UNKNOWN or the file's own (no conversion). The filters do nothing (nothing is
// scaled); colorKey must be 0 and palette null. Otherwise HR_E_NOTIMPL.
HResult gfxxCreateTextureFromFileInMemoryEx(GfxDevice* device, const void* data, u32 size, u32 width,
                                            u32 height, u32 mipLevels, u32 usage, GfxFormat format,
                                            GfxPool pool, u32 filter, u32 mipFilter, u32 colorKey,
                                            GfxxImageInfo* info, void* palette, GfxTexture** out);
// Every default, managed pool.
HResult gfxxCreateTextureFromFileInMemory(GfxDevice* device, const void* data, u32 size, GfxTexture** out);
// Sides above 32768 texels are refused like a size of 0.
