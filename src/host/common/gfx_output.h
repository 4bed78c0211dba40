// The drawing output behind a GfxDevice, one per backend: the device keeps all state
// and resources, checks every call, and hands the output what must reach the screen.
// Internal to host/: the game never includes this.
#pragma once
#include "host/gfx.h"

// What GfxVertexDeclaration::span() answers for these elements.
u32 gfxDeclSpan(const GfxVertexElement* elements, u32 count);

constexpr u32 GFX_OUTPUT_NO_DEPTH = 0xFFFFFFFFu;
constexpr u32 GFX_OUTPUT_BACK_BUFFER = 0;  // the colour target id of the back buffer

// Points a device slot at `value`, holding a reference to what it points at.
template <class T> void swapRef(T*& slot, T* value) {
    if (slot == value) return;
    if (value) value->AddRef();
    T* old = slot;
    slot = value;
    if (old) old->Release();
}

// One draw, complete: the output needs nothing else from the device to carry it out.
// Every pointer is valid only during the output's draw call.
struct GfxDrawCall {
    u32 primitive;         // GfxPrimitiveType
    u32 primitiveCount;    // above 0
    // `vertices` is vertex 0 of the stream; `vertexLimit` vertices of `stride` bytes may
    // be read from there. The draw reads vertices firstVertex .. firstVertex +
    // vertexCount - 1: for indexed draws the range of baseVertex + index over its
    // indices, which the device has checked against the limit.
    const u8* vertices;
    u32 stride;
    u32 vertexLimit;
    u32 firstVertex, vertexCount;
    // Indexed draws: indexCount indices of 2 or 4 bytes; null when not indexed.
    const void* indices;
    bool index32;
    u32 indexCount;
    i32 baseVertex;
    // The layout of one vertex; fvf 0 when it came from a declaration.
    const GfxVertexElement* elements;
    u32 elementCount;
    u32 fvf;
    // The program (null: the output's own, which modulates the diffuse colour by the
    // stage-0 texture) and its constants.
    const GfxProgram* program;
    const u8* constants;
    u32 constantBytes;
    const u32* renderStates;                         // GFX_RENDER_STATES entries
    const u32 (*samplerStates)[GFX_SAMPLER_STATES];  // per stage
    GfxTexture* textures[GFX_MAX_TEXTURE_STAGES];    // null: none bound (or not a texture)
    GfxViewport viewport;
    GfxRect scissor;
    u32 targetWidth, targetHeight;                   // the current render target's size
    bool inScene;
};

class GfxOutput {
public:
    virtual ~GfxOutput() = default;
    // The back buffer (colour plus a 24-bit depth, 8-bit stencil attachment) has a new size.
    virtual void resize(u32 width, u32 height) = 0;
    // Clears the current target. The device has already clipped `rect` to its viewport
    // (and to the scissor rectangle while the scissor test is on); null: the whole target.
    virtual void clear(const GfxRect* rect, u32 flags, u32 argb, f32 z, u32 stencil) = 0;
    virtual void present() = 0;
    // The last presented frame as 0xAARRGGBB rows from the top; false when unavailable.
    virtual bool readBackBuffer(u32* pixels, u32 width, u32 height) = 0;
    virtual void setGammaRamp(const GfxGammaRamp& ramp) = 0;
    // Depth-stencil surfaces of their own (id 0 = the back buffer's attachment,
    // GFX_OUTPUT_NO_DEPTH = no depth-stencil surface at all). createDepthSurface never
    // returns 0; it returns GFX_OUTPUT_NO_DEPTH when it cannot make the surface.
    virtual u32 createDepthSurface(u32 width, u32 height, GfxFormat format) = 0;
    virtual void destroyDepthSurface(u32 id) = 0;
    virtual void setDepthSurface(u32 id) = 0;
    virtual void setViewport(const GfxViewport& vp) = 0;
    virtual void setScissor(const GfxRect& rect) = 0;

    // Textures: an id above 0, or 0 when the texture cannot be made. Depth-stencil
    // textures are made as depth surfaces instead and never come here.
    virtual u32 createTexture(const GfxTexture& texture) = 0;
    virtual void destroyTexture(u32 id) = 0;
    // A whole level's texels, rows from the top, `pitch` bytes apart.
    virtual void uploadTexture(u32 id, u32 level, const u8* data, u32 pitch) = 0;
    // Drawing and clears go to a level of a render-target texture, or to the back buffer.
    virtual void setRenderTarget(u32 textureId, u32 level) = 0;
    // Copies between colour targets (texture levels or the back buffer); the rectangles
    // lie inside their surfaces.
    virtual void stretchRect(u32 sourceId, u32 sourceLevel, const GfxRect& source, u32 destId,
                             u32 destLevel, const GfxRect& dest, u32 filter) = 0;
    // The current content of a colour target, rows from the top; false when unavailable.
    virtual bool readTarget(u32 textureId, u32 level, u32* pixels, u32 width, u32 height) = 0;

    // Programs: an id above 0, or 0 with the reason in `errors` (cut to `size`).
    virtual u32 createProgram(const GfxProgram& program, const GfxProgramDesc& desc, char* errors,
                              u32 size) = 0;
    virtual void destroyProgram(u32 id) = 0;
    virtual void draw(const GfxDrawCall& call) = 0;

    // Depth read back without waiting: a copy of the back buffer's depth is started now and
    // handed out once it has arrived (rows from the top, 0..1). Outputs that cannot read
    // depth refuse the request.
    virtual bool requestDepthReadback(u32) { return false; }
    virtual bool depthReadback(u32*, const f32**, u32*, u32*) { return false; }
};
