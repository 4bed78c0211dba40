// The device's output over OpenGL 3.3 core. Internal to host/sdl.
//
// How the platform's conventions are kept:
// - Everything is drawn into framebuffer objects whose rows run from the top: the back
//   buffer is a colour texture with a 24-bit depth, 8-bit stencil renderbuffer, and the
//   shaders negate y, so a render texture and the back buffer hold their rows the same
//   way and textures are sampled as they were uploaded. Presenting flips the back buffer
//   onto the window (and applies the gamma ramp there).
// - Pixel centres on integers: positions move by half a pixel in the shaders' prelude.
// - Depth 0..1 from clip z 0..w, mapped into the viewport's minZ..maxZ by the prelude;
//   z outside 0..w is clipped with two clip distances.
// - Culling by the winding as it appears on the screen, which the row flip keeps.
// - X8 formats read alpha as 1 (texture swizzles); the back buffer keeps its alpha.
// - Alpha test and texture factor are uniforms of the prelude.
#pragma once
#include <epoxy/gl.h>

#include <string>
#include <vector>

#include "host/sdl/sdl_internal.h"

struct GlDepthSurface {
    GLuint renderbuffer = 0;  // 0: a free slot
    GfxFormat format = GFXFMT_UNKNOWN;
    u32 width = 0, height = 0;
};

struct GlTexture {
    GLuint name = 0;          // 0: a free slot
    GfxFormat format = GFXFMT_UNKNOWN;
    u32 width = 0, height = 0, levels = 0;
    bool target = false;      // a render target (stored as RGBA8)
    bool decoded = false;     // DXT kept as decoded BGRA8 (no compressed formats here)
};

struct GlProgram {
    GLuint name = 0;          // 0: a free slot
    std::vector<GLint> locations;  // per uniform of the GfxProgram
    std::vector<GfxUniform> uniforms;
    GLint target = -1, depth = -1, pretransformed = -1, alphaTest = -1, alphaRef = -1, textureFactor = -1;
    GLint attributes = -1, colorIndices = -1, textures = -1;
};

class SdlGlOutput final : public GfxOutput {
public:
    SdlGlOutput(u32 width, u32 height);
    ~SdlGlOutput() override;
    void resize(u32 width, u32 height) override;
    void clear(const GfxRect* rect, u32 flags, u32 argb, f32 z, u32 stencil) override;
    void present() override;
    bool readBackBuffer(u32* pixels, u32 width, u32 height) override;
    void setGammaRamp(const GfxGammaRamp& ramp) override;
    u32 createDepthSurface(u32 width, u32 height, GfxFormat format) override;
    void destroyDepthSurface(u32 id) override;
    void setDepthSurface(u32 id) override;
    void setViewport(const GfxViewport& vp) override;
    void setScissor(const GfxRect& rect) override;
    u32 createTexture(const GfxTexture& texture) override;
    void destroyTexture(u32 id) override;
    void uploadTexture(u32 id, u32 level, const u8* data, u32 pitch) override;
    void setRenderTarget(u32 textureId, u32 level) override;
    void stretchRect(u32 sourceId, u32 sourceLevel, const GfxRect& source, u32 destId, u32 destLevel,
                     const GfxRect& dest, u32 filter) override;
    bool readTarget(u32 textureId, u32 level, u32* pixels, u32 width, u32 height) override;
    u32 createProgram(const GfxProgram& program, const GfxProgramDesc& desc, char* errors, u32 size) override;
    void destroyProgram(u32 id) override;
    void draw(const GfxDrawCall& call) override;
    bool requestDepthReadback(u32 tag) override;
    bool depthReadback(u32* tag, const f32** depth, u32* width, u32* height) override;

private:
    // The context this output was made with is still the one in use.
    bool live() const { return sdlGlGeneration() == generation_; }
    void bindTarget();            // the drawing framebuffer with the current attachments
    void attach();                // (re)attaches the current target and depth surface
    void targetSize(u32* w, u32* h) const;
    bool attachColour(GLenum point, u32 textureId, u32 level);  // to the bound framebuffer
    void applyScissorBox(bool test);
    void captureFrame();
    GLuint linkProgram(const char* vs, const char* ps, char* errors, u32 size);
    void makePresentProgram();
    void makeOwnProgram();
    void applyStates(const GfxDrawCall& c);
    void bindTextures(const GfxDrawCall& c);
    void setUniforms(const GlProgram& p, const GfxDrawCall& c);
    void setVertexLayout(const GfxDrawCall& c);
    GlTexture* texture(u32 id);

    u32 generation_;
    u32 width_, height_;
    GfxViewport viewport_ = {};
    GfxRect scissor_ = {};
    GfxGammaRamp gamma_ = {};
    std::vector<GlDepthSurface> depth_;  // id = index + 1
    std::vector<GlTexture> textures_;    // id = index + 1
    std::vector<GlProgram> programs_;    // id = index + 1
    u32 currentDepth_ = 0;
    u32 targetId_ = GFX_OUTPUT_BACK_BUFFER, targetLevel_ = 0;
    GLuint backColour_ = 0, backDepth_ = 0;  // the back buffer
    GLuint fbo_ = 0, readFbo_ = 0, copyFbo_ = 0;
    bool complete_ = true;
    bool reportedIncomplete_ = false;
    GLuint gammaLut_ = 0;
    GLuint presentProgram_ = 0, presentVao_ = 0;
    GLint presentSize_ = -1;
    GlProgram own_;                      // used by draws without a program
    GLuint vao_ = 0, vbo_ = 0, ebo_ = 0;
    GLuint samplers_[GFX_MAX_TEXTURE_STAGES] = {};
    bool s3tc_ = false;
    std::vector<u32> frame_;    // the last presented frame, rows from the top
    u32 frameWidth_ = 0, frameHeight_ = 0;
    std::vector<u32> readRows_;
    std::vector<u8> scratch_;
    // Depth copies in flight: pixel-pack buffers with a fence each, oldest first.
    struct DepthRead {
        GLuint buffer = 0;
        GLsync fence = nullptr;
        u32 tag = 0, width = 0, height = 0;
        size_t bytes = 0;  // the buffer's storage, made again only when the size changes
    };
    static constexpr int DEPTH_READS = 3;
    DepthRead depthReads_[DEPTH_READS];
    u32 depthNext_ = 0;
    std::vector<f32> depthRows_;
    void releaseDepthReads();
};

// The GL format of a texture and the way its texels are uploaded.
struct GlTextureFormat {
    GLint internal;
    GLenum format, type;
    GLint swizzle[4];
    bool compressed;
};
GlTextureFormat sdlGlTextureFormat(GfxFormat format, bool target, bool s3tc);
// Decodes one level of DXT1/3/5 into 0xAARRGGBB texels (rows from the top).
void sdlDecodeDxt(GfxFormat format, const u8* data, u32 pitch, u32 width, u32 height, u32* out);
// The prelude the output puts before the effects' code, by stage.
const char* sdlGlVertexPrelude();
const char* sdlGlPixelPrelude();
