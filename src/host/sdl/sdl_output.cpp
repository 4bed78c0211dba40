// The device's output over OpenGL 3.3 core: the back buffer and render targets, clears,
// depth-stencil surfaces, viewport and scissor, copies between targets, and presenting
// with the gamma ramp. Textures and draws are in sdl_gl_texture.cpp and sdl_gl_draw.cpp.
#include "host/sdl/sdl_gl.h"

#include <SDL.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace {

// Draws the back buffer onto the window: rows flipped, each channel through the ramp.
const char* const PRESENT_VS = R"(#version 330 core
void main() {
    vec2 p = vec2(gl_VertexID == 1 ? 3.0 : -1.0, gl_VertexID == 2 ? 3.0 : -1.0);
    gl_Position = vec4(p, 0.0, 1.0);
}
)";
// Runs for each window pixel. Scaling the pixel centre and flooring it picks the source texel:
// with a back buffer 640 wide in a window of 1280, x = 3.5 gives 1.75 and so texel 1. gl_FragCoord
// counts rows from the bottom and the back buffer from the top, hence the flip of src.y. Each
// channel is rounded to an index from 0 to 255 and looked up in its own channel of the ramp.
const char* const PRESENT_PS = R"(#version 330 core
uniform sampler2D frame;
uniform sampler2D ramp;
uniform vec4 size;  // back buffer width, height; window width, height
out vec4 colour;
void main() {
    ivec2 src = ivec2(floor(gl_FragCoord.xy * size.xy / size.zw));
    src.y = int(size.y) - 1 - src.y;
    vec3 c = texelFetch(frame, src, 0).rgb;
    ivec3 i = ivec3(floor(clamp(c, 0.0, 1.0) * 255.0 + 0.5));
    colour = vec4(texelFetch(ramp, ivec2(i.r, 0), 0).r, texelFetch(ramp, ivec2(i.g, 0), 0).g,
                  texelFetch(ramp, ivec2(i.b, 0), 0).b, 1.0);
}
)";

// Gives two existing names new storage, so the old contents are lost while the names stay the same
// for the framebuffers that attach them. The constructor and resize both use it, which keeps
// colour and depth at one size.
void allocateBack(GLuint colour, GLuint depth, u32 w, u32 h) {
    glBindTexture(GL_TEXTURE_2D, colour);
    glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA8, static_cast<GLsizei>(w), static_cast<GLsizei>(h), 0, GL_BGRA,
                 GL_UNSIGNED_BYTE, nullptr);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_NEAREST);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_NEAREST);
    // Only level 0 exists, and the limit makes the texture complete with that alone.
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAX_LEVEL, 0);
    glBindRenderbuffer(GL_RENDERBUFFER, depth);
    glRenderbufferStorage(GL_RENDERBUFFER, GL_DEPTH24_STENCIL8, static_cast<GLsizei>(w), static_cast<GLsizei>(h));
}

}  // namespace

// Needs a current OpenGL context, whose generation is noted so later calls can tell whether these
// objects still exist. The order matters: the back buffer gets its storage before attach checks
// the framebuffer, and attach runs before the closing clear.
SdlGlOutput::SdlGlOutput(u32 width, u32 height)
    : generation_(sdlGlGeneration()), width_(width), height_(height) {
    // An identity ramp over the full 16-bit range: 1 gives 0x0101 and 255 gives 255 * 257 = 65535.
    for (u32 i = 0; i < 256; ++i) gamma_.red[i] = gamma_.green[i] = gamma_.blue[i] = static_cast<u16>(i * 257);
    s3tc_ = epoxy_has_gl_extension("GL_EXT_texture_compression_s3tc");
    glGenTextures(1, &backColour_);
    glGenRenderbuffers(1, &backDepth_);
    allocateBack(backColour_, backDepth_, width, height);
    glGenFramebuffers(1, &fbo_);
    glGenFramebuffers(1, &readFbo_);
    glGenFramebuffers(1, &copyFbo_);
    glGenVertexArrays(1, &vao_);
    glGenVertexArrays(1, &presentVao_);
    glGenBuffers(1, &vbo_);
    glGenBuffers(1, &ebo_);
    glGenSamplers(GFX_MAX_TEXTURE_STAGES, samplers_);
    glGenTextures(1, &gammaLut_);
    setGammaRamp(gamma_);
    makePresentProgram();
    makeOwnProgram();
    glEnable(GL_CLIP_DISTANCE0);
    glEnable(GL_CLIP_DISTANCE1);
    // Uploaded rows can have any byte length. With GL's default alignment of 4, a row of three
    // 8-bit texels would be read as if a padding byte followed it.
    glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
    glPixelStorei(GL_PACK_ALIGNMENT, 4);
    attach();
    viewport_ = {0, 0, width, height, 0.0f, 1.0f};
    scissor_ = {0, 0, static_cast<i32>(width), static_cast<i32>(height)};
    setViewport(viewport_);
    setScissor(scissor_);
    // The first frame shows black, not whatever the buffer held.
    clear(nullptr, GFXCLEAR_TARGET | GFXCLEAR_ZBUFFER | GFXCLEAR_STENCIL, 0xFF000000u, 1.0f, 0);
}

// The deletes act on whichever context is current, so the output's own context must be current
// here.
SdlGlOutput::~SdlGlOutput() {
    if (!live()) return;  // the context, and with it every GL object, is gone already
    releaseDepthReads();
    glBindFramebuffer(GL_FRAMEBUFFER, 0);
    GLuint fbos[3] = {fbo_, readFbo_, copyFbo_};
    glDeleteFramebuffers(3, fbos);
    glDeleteTextures(1, &backColour_);
    glDeleteRenderbuffers(1, &backDepth_);
    glDeleteTextures(1, &gammaLut_);
    // Destroyed depth surfaces and textures stay in their tables with a name of 0, so that the ids
    // of later entries do not shift.
    for (GlDepthSurface& d : depth_)
        if (d.renderbuffer) glDeleteRenderbuffers(1, &d.renderbuffer);
    for (GlTexture& t : textures_)
        if (t.name) glDeleteTextures(1, &t.name);
    for (GlProgram& p : programs_)
        if (p.name) glDeleteProgram(p.name);
    if (own_.name) glDeleteProgram(own_.name);
    if (presentProgram_) glDeleteProgram(presentProgram_);
    glDeleteSamplers(GFX_MAX_TEXTURE_STAGES, samplers_);
    GLuint vaos[2] = {vao_, presentVao_};
    glDeleteVertexArrays(2, vaos);
    GLuint buffers[2] = {vbo_, ebo_};
    glDeleteBuffers(2, buffers);
}

// Gives null for 0, for an id past the table and for a destroyed texture. The pointer leads into
// textures_, which createTexture may grow, so it should not be kept across that call.
GlTexture* SdlGlOutput::texture(u32 id) {
    if (id == 0 || id > textures_.size() || !textures_[id - 1].name) return nullptr;
    return &textures_[id - 1];
}

// The size is that of the level being drawn into: 64x16 at level 5 gives 2x1. A target whose slot
// is empty counts as the back buffer.
void SdlGlOutput::targetSize(u32* w, u32* h) const {
    if (targetId_ != GFX_OUTPUT_BACK_BUFFER && targetId_ <= textures_.size() && textures_[targetId_ - 1].name) {
        const GlTexture& t = textures_[targetId_ - 1];
        *w = std::max(t.width >> targetLevel_, 1u);
        *h = std::max(t.height >> targetLevel_, 1u);
        return;
    }
    *w = width_;
    *h = height_;
}

// Acts on the framebuffer bound at point, so the caller binds it first. A refusal, for an unknown
// id, a texture that is no render target or a level it lacks, leaves the previous attachment in
// place, so the result matters. The level is ignored for the back buffer.
bool SdlGlOutput::attachColour(GLenum point, u32 textureId, u32 level) {
    if (textureId == GFX_OUTPUT_BACK_BUFFER) {
        glFramebufferTexture2D(point, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, backColour_, 0);
        return true;
    }
    GlTexture* t = texture(textureId);
    if (!t || !t->target || level >= t->levels) return false;
    glFramebufferTexture2D(point, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, t->name, static_cast<GLint>(level));
    return true;
}

// Rebuilds fbo_ from targetId_, targetLevel_ and currentDepth_, and has to run after a change to
// one of them. A target that cannot be attached is replaced by the back buffer, and the stored id
// and level change with it. fbo_ stays bound on return.
void SdlGlOutput::attach() {
    if (!live()) return;
    glBindFramebuffer(GL_FRAMEBUFFER, fbo_);
    if (!attachColour(GL_FRAMEBUFFER, targetId_, targetLevel_)) {
        targetId_ = GFX_OUTPUT_BACK_BUFFER;
        targetLevel_ = 0;
        attachColour(GL_FRAMEBUFFER, targetId_, 0);
    }
    // Clearing the combined point detaches both depth and stencil.
    glFramebufferRenderbuffer(GL_FRAMEBUFFER, GL_DEPTH_STENCIL_ATTACHMENT, GL_RENDERBUFFER, 0);
    // An id of 0 is the back buffer's own depth, and other ids are slots of depth_ counted from 1.
    // The slot is read without a check, which relies on setDepthSurface admitting only known ids
    // and destroyDepthSurface switching away first. D16 has no stencil and goes to the depth point
    // alone.
    if (currentDepth_ == 0) {
        glFramebufferRenderbuffer(GL_FRAMEBUFFER, GL_DEPTH_STENCIL_ATTACHMENT, GL_RENDERBUFFER, backDepth_);
    } else if (currentDepth_ != GFX_OUTPUT_NO_DEPTH) {
        const GlDepthSurface& d = depth_[currentDepth_ - 1];
        glFramebufferRenderbuffer(GL_FRAMEBUFFER,
                                  d.format == GFXFMT_D16 ? GL_DEPTH_ATTACHMENT : GL_DEPTH_STENCIL_ATTACHMENT,
                                  GL_RENDERBUFFER, d.renderbuffer);
    }
    // Attachments of different sizes are allowed: drawing covers the smaller one, which
    // is the colour as long as the depth surface is at least the target's size.
    complete_ = glCheckFramebufferStatus(GL_FRAMEBUFFER) == GL_FRAMEBUFFER_COMPLETE;
    // The flag keeps a target that is set again and again from repeating the message.
    if (!complete_ && !reportedIncomplete_) {
        std::fprintf(stderr, "host(sdl): target %u with depth surface %u cannot be drawn into\n", targetId_,
                     currentDepth_);
        reportedIncomplete_ = true;
    }
}

// Calls that bind other framebuffers, such as present and stretchRect, end with this so that
// drawing goes on into the current target.
void SdlGlOutput::bindTarget() { glBindFramebuffer(GL_FRAMEBUFFER, fbo_); }

// A zero size drops the pending depth copies but changes nothing else. Without a live context the
// new size is still recorded. The reallocated back buffer has undefined contents, and viewport and
// scissor go back to covering all of it.
void SdlGlOutput::resize(u32 width, u32 height) {
    if (live()) releaseDepthReads();  // copies of the old size are of no use
    if (width == 0 || height == 0) return;
    width_ = width;
    height_ = height;
    frame_.clear();
    frameWidth_ = frameHeight_ = 0;
    SDL_Window* window = sdlWindow();
    // A fullscreen window keeps its size; present scales the back buffer to fit it.
    if (window && !(SDL_GetWindowFlags(window) & SDL_WINDOW_FULLSCREEN))
        sdlSizeWindow(static_cast<i32>(width), static_cast<i32>(height));
    if (!live()) return;
    allocateBack(backColour_, backDepth_, width, height);
    attach();
    setViewport({0, 0, width, height, 0.0f, 1.0f});
    setScissor({0, 0, static_cast<i32>(width), static_cast<i32>(height)});
}

void SdlGlOutput::applyScissorBox(bool test) {
    // Rows run from the top in every target, so the device's rectangle is used as it is.
    i32 l = scissor_.left, t = scissor_.top;
    // glScissor rejects negative sizes, so an inverted rectangle becomes an empty one: left 10 and
    // right 4 give width 0.
    i32 w = std::max(scissor_.right - l, 0), h = std::max(scissor_.bottom - t, 0);
    glScissor(l, t, w, h);
    if (test) glEnable(GL_SCISSOR_TEST);
    else glDisable(GL_SCISSOR_TEST);
}

// Clears through GL's scissor box, so the rectangle is first cut to the current target; a null
// rect means the whole target. The stored viewport and scissor do not limit the clear. The scissor
// test stays enabled with this box, and applyScissorBox puts the stored one back.
void SdlGlOutput::clear(const GfxRect* rect, u32 flags, u32 argb, f32 z, u32 stencil) {
    if (!live()) return;
    u32 tw, th;
    targetSize(&tw, &th);
    i32 l = 0, t = 0, r = static_cast<i32>(tw), b = static_cast<i32>(th);
    if (rect) {
        l = std::max(rect->left, l);
        t = std::max(rect->top, t);
        r = std::min(rect->right, r);
        b = std::min(rect->bottom, b);
    }
    if (l >= r || t >= b) return;
    bindTarget();
    // A clear writes every channel whatever the drawing masks say; draws set them again.
    GLbitfield bits = 0;
    if (flags & GFXCLEAR_TARGET) {
        glClearColor(((argb >> 16) & 0xFF) / 255.0f, ((argb >> 8) & 0xFF) / 255.0f, (argb & 0xFF) / 255.0f,
                     (argb >> 24) / 255.0f);
        glColorMask(GL_TRUE, GL_TRUE, GL_TRUE, GL_TRUE);
        bits |= GL_COLOR_BUFFER_BIT;
    }
    if ((flags & GFXCLEAR_ZBUFFER) && currentDepth_ != GFX_OUTPUT_NO_DEPTH) {
        glClearDepth(std::clamp(z, 0.0f, 1.0f));
        glDepthMask(GL_TRUE);
        bits |= GL_DEPTH_BUFFER_BIT;
    }
    // On a D16 surface, which has no stencil, GL ignores this bit.
    if ((flags & GFXCLEAR_STENCIL) && currentDepth_ != GFX_OUTPUT_NO_DEPTH) {
        glClearStencil(static_cast<GLint>(stencil & 0xFF));
        glStencilMask(0xFF);
        bits |= GL_STENCIL_BUFFER_BIT;
    }
    if (!bits) return;
    glEnable(GL_SCISSOR_TEST);
    glScissor(l, t, r - l, b - t);
    glClear(bits);
}

// Copies the window's back buffer, so the picture has the gamma ramp already applied. The drawable
// must be exactly width_ by height_, which present checks before calling. It leaves framebuffer 0
// bound for reading, and present rebinds fbo_ afterwards.
void SdlGlOutput::captureFrame() {
    size_t count = static_cast<size_t>(width_) * height_;
    readRows_.resize(count);
    frame_.resize(count);
    glBindFramebuffer(GL_READ_FRAMEBUFFER, 0);
    glReadBuffer(GL_BACK);
    // BGRA as 8-8-8-8 reversed is one 0xAARRGGBB word per pixel; the window's rows run
    // from the bottom.
    glReadPixels(0, 0, static_cast<GLsizei>(width_), static_cast<GLsizei>(height_), GL_BGRA,
                 GL_UNSIGNED_INT_8_8_8_8_REV, readRows_.data());
    // Row 0 of frame_ becomes the top of the picture: at height 480 it comes from row 479 as read.
    for (u32 y = 0; y < height_; ++y)
        std::memcpy(&frame_[static_cast<size_t>(y) * width_], &readRows_[static_cast<size_t>(height_ - 1 - y) * width_],
                    width_ * sizeof(u32));
    frameWidth_ = width_;
    frameHeight_ = height_;
}

// Draws the back buffer into framebuffer 0 with the present program, then swaps. State that could
// hide or alter the picture is set here, because draws leave their own behind. Afterwards the
// target and its viewport are restored, while blending, depth, stencil and culling stay off.
void SdlGlOutput::present() {
    if (!live()) return;
    SDL_Window* window = sdlWindow();
    int dw = static_cast<int>(width_), dh = static_cast<int>(height_);
    // The drawable is measured in pixels and can be larger than the window's own size on high-DPI
    // displays. Without a window or a usable size, the back buffer's size stands in.
    if (window) SDL_GL_GetDrawableSize(window, &dw, &dh);
    if (dw <= 0 || dh <= 0) {
        dw = static_cast<int>(width_);
        dh = static_cast<int>(height_);
    }
    glBindFramebuffer(GL_FRAMEBUFFER, 0);
    glViewport(0, 0, dw, dh);
    glDisable(GL_SCISSOR_TEST);
    glDisable(GL_BLEND);
    glDisable(GL_DEPTH_TEST);
    glDisable(GL_STENCIL_TEST);
    glDisable(GL_CULL_FACE);
    glDisable(GL_CLIP_DISTANCE0);  // each draw enables them again
    glDisable(GL_CLIP_DISTANCE1);
    glPolygonMode(GL_FRONT_AND_BACK, GL_FILL);
    glColorMask(GL_TRUE, GL_TRUE, GL_TRUE, GL_TRUE);
    glUseProgram(presentProgram_);
    glUniform4f(presentSize_, static_cast<f32>(width_), static_cast<f32>(height_), static_cast<f32>(dw),
                static_cast<f32>(dh));
    glActiveTexture(GL_TEXTURE0);
    glBindTexture(GL_TEXTURE_2D, backColour_);
    // With no sampler object on the unit, the texture's own parameters apply instead of those a
    // draw may have left bound.
    glBindSampler(0, 0);
    glActiveTexture(GL_TEXTURE1);
    glBindTexture(GL_TEXTURE_2D, gammaLut_);
    glBindSampler(1, 0);
    // The core profile needs a vertex array bound even though no attributes are read. The vertex
    // shader makes the corners (-1,-1), (3,-1) and (-1,3) from gl_VertexID, one triangle that
    // covers the whole window.
    glBindVertexArray(presentVao_);
    glDrawArrays(GL_TRIANGLES, 0, 3);
    glActiveTexture(GL_TEXTURE0);
    // The window's content is undefined after the swap, so the copy is taken before.
    const char* shot = std::getenv("ORVANE_SCREENSHOT");
    // Reading pixels back makes the CPU wait for the GPU, so it happens only when the variable is
    // set and not empty. The sizes must match because captureFrame reads exactly width_ by height_
    // pixels.
    if (shot && *shot && dw == static_cast<int>(width_) && dh == static_cast<int>(height_)) captureFrame();
    SDL_GL_SwapWindow(window);
    bindTarget();
    setViewport(viewport_);
}

// Returns the last captured frame, not the back buffer as it is now. It fails before the first
// capture and after a resize to a non-zero size, which empties frame_.
bool SdlGlOutput::readBackBuffer(u32* pixels, u32 width, u32 height) {
    if (!pixels || frame_.empty() || width != frameWidth_ || height != frameHeight_) return false;
    std::memcpy(pixels, frame_.data(), frame_.size() * sizeof(u32));
    return true;
}

// Reads one level directly, waiting for the GPU, and needs the exact size of that level. Unlike
// captureFrame it flips nothing, since targets already keep their top row first, and the gamma
// ramp is not applied.
bool SdlGlOutput::readTarget(u32 textureId, u32 level, u32* pixels, u32 width, u32 height) {
    if (!live() || !pixels) return false;
    u32 w = width_, h = height_;
    const GlTexture* t = nullptr;
    if (textureId != GFX_OUTPUT_BACK_BUFFER) {
        t = texture(textureId);
        if (!t || !t->target || level >= t->levels) return false;
        w = std::max(t->width >> level, 1u);
        h = std::max(t->height >> level, 1u);
    }
    if (w != width || h != height) return false;
    glBindFramebuffer(GL_READ_FRAMEBUFFER, readFbo_);
    // The checks above are the same ones attachColour makes, so its result needs no test here.
    attachColour(GL_READ_FRAMEBUFFER, textureId, level);
    glReadBuffer(GL_COLOR_ATTACHMENT0);
    glReadPixels(0, 0, static_cast<GLsizei>(w), static_cast<GLsizei>(h), GL_BGRA, GL_UNSIGNED_INT_8_8_8_8_REV, pixels);
    glBindFramebuffer(GL_READ_FRAMEBUFFER, fbo_);
    // X8 targets read alpha as 1, as they are sampled.
    if (t && (t->format == GFXFMT_X8R8G8B8 || t->format == GFXFMT_X1R5G5B5 || t->format == GFXFMT_R5G6B5))
        for (size_t i = 0, n = static_cast<size_t>(w) * h; i < n; ++i) pixels[i] |= 0xFF000000u;
    return true;
}

// Keeps the ramp and rebuilds the 256x1 lookup texture that the present shader reads. The change
// shows at the next present; colours in the back buffer stay as they were drawn.
void SdlGlOutput::setGammaRamp(const GfxGammaRamp& ramp) {
    gamma_ = ramp;
    if (!live()) return;
    u16 rgb[256 * 3];
    for (u32 i = 0; i < 256; ++i) {
        rgb[i * 3 + 0] = ramp.red[i];
        rgb[i * 3 + 1] = ramp.green[i];
        rgb[i * 3 + 2] = ramp.blue[i];
    }
    glBindTexture(GL_TEXTURE_2D, gammaLut_);
    glTexImage2D(GL_TEXTURE_2D, 0, GL_RGB16, 256, 1, 0, GL_RGB, GL_UNSIGNED_SHORT, rgb);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_NEAREST);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_NEAREST);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAX_LEVEL, 0);
}

// Ids are slot numbers plus one, because 0 already names the back buffer's depth; failure gives
// GFX_OUTPUT_NO_DEPTH. Every format but D16 becomes 24-bit depth with 8-bit stencil. The contents
// are undefined until cleared, and setDepthSurface has to attach the surface before it is used.
u32 SdlGlOutput::createDepthSurface(u32 width, u32 height, GfxFormat format) {
    if (!live() || width == 0 || height == 0) return GFX_OUTPUT_NO_DEPTH;
    GlDepthSurface d;
    d.format = format == GFXFMT_D16 ? GFXFMT_D16 : GFXFMT_D24S8;
    d.width = width;
    d.height = height;
    glGenRenderbuffers(1, &d.renderbuffer);
    glBindRenderbuffer(GL_RENDERBUFFER, d.renderbuffer);
    glRenderbufferStorage(GL_RENDERBUFFER, d.format == GFXFMT_D16 ? GL_DEPTH_COMPONENT16 : GL_DEPTH24_STENCIL8,
                          static_cast<GLsizei>(width), static_cast<GLsizei>(height));
    for (size_t i = 0; i < depth_.size(); ++i) {
        if (!depth_[i].renderbuffer) {
            depth_[i] = d;
            return static_cast<u32>(i + 1);
        }
    }
    depth_.push_back(d);
    return static_cast<u32>(depth_.size());
}

void SdlGlOutput::destroyDepthSurface(u32 id) {
    if (id == 0 || id > depth_.size() || !depth_[id - 1].renderbuffer) return;
    // Switches to the back buffer's depth while the slot is still filled; otherwise attach would
    // later read an emptied entry.
    if (currentDepth_ == id) setDepthSurface(0);
    if (live()) glDeleteRenderbuffers(1, &depth_[id - 1].renderbuffer);
    depth_[id - 1] = {};
}

// An unknown id leaves the current surface in place. This check is what lets attach index depth_
// directly.
void SdlGlOutput::setDepthSurface(u32 id) {
    if (id == currentDepth_) return;
    bool known = id == 0 || id == GFX_OUTPUT_NO_DEPTH || (id <= depth_.size() && depth_[id - 1].renderbuffer);
    if (!known) return;
    currentDepth_ = id;
    attach();
}

// The id is stored unchecked; attach falls back to the back buffer when it cannot be used.
// Viewport and scissor stay as they were, whatever the size of the new target.
void SdlGlOutput::setRenderTarget(u32 textureId, u32 level) {
    targetId_ = textureId;
    targetLevel_ = level;
    attach();
}

// Remembered even without a live context, and set again by present after it has drawn at the
// window's size. Only position and size go to GL here.
void SdlGlOutput::setViewport(const GfxViewport& vp) {
    viewport_ = vp;
    if (!live()) return;
    glViewport(static_cast<GLint>(vp.x), static_cast<GLint>(vp.y), static_cast<GLsizei>(vp.width),
               static_cast<GLsizei>(vp.height));
}

// Nothing reaches GL yet, since clear uses the scissor box for itself; applyScissorBox passes the
// rectangle on.
void SdlGlOutput::setScissor(const GfxRect& rect) { scissor_ = rect; }

// Copies colour only, scaling when the rectangles differ in size. It uses two framebuffers of its
// own, so the attachments of fbo_ are untouched, and copies nothing if either side cannot be
// attached.
void SdlGlOutput::stretchRect(u32 sourceId, u32 sourceLevel, const GfxRect& s, u32 destId, u32 destLevel,
                              const GfxRect& d, u32 filter) {
    if (!live()) return;
    glBindFramebuffer(GL_READ_FRAMEBUFFER, readFbo_);
    glBindFramebuffer(GL_DRAW_FRAMEBUFFER, copyFbo_);
    if (attachColour(GL_READ_FRAMEBUFFER, sourceId, sourceLevel) && attachColour(GL_DRAW_FRAMEBUFFER, destId, destLevel)) {
        glDisable(GL_SCISSOR_TEST);  // a blit is scissored too
        glColorMask(GL_TRUE, GL_TRUE, GL_TRUE, GL_TRUE);
        glReadBuffer(GL_COLOR_ATTACHMENT0);
        GLenum drawBuffer = GL_COLOR_ATTACHMENT0;
        glDrawBuffers(1, &drawBuffer);
        glBlitFramebuffer(s.left, s.top, s.right, s.bottom, d.left, d.top, d.right, d.bottom, GL_COLOR_BUFFER_BIT,
                          filter == GFXTEXF_LINEAR ? GL_LINEAR : GL_NEAREST);
    }
    bindTarget();
}

void SdlGlOutput::makePresentProgram() {
    auto compile = [](GLenum kind, const char* src) {
        GLuint s = glCreateShader(kind);
        glShaderSource(s, 1, &src, nullptr);
        glCompileShader(s);
        return s;
    };
    GLuint p = glCreateProgram();
    GLuint v = compile(GL_VERTEX_SHADER, PRESENT_VS);
    GLuint f = compile(GL_FRAGMENT_SHADER, PRESENT_PS);
    glAttachShader(p, v);
    glAttachShader(p, f);
    glLinkProgram(p);
    // The shaders are only marked for deletion while attached, and go together with the program.
    glDeleteShader(v);
    glDeleteShader(f);
    GLint ok = 0;
    glGetProgramiv(p, GL_LINK_STATUS, &ok);
    if (!ok) std::fprintf(stderr, "host(sdl): the present program fails to link\n");
    presentProgram_ = p;
    // glUniform calls act on the program in use, so it is selected first. Units 0 and 1 must match
    // those present binds the frame and the ramp to.
    glUseProgram(p);
    glUniform1i(glGetUniformLocation(p, "frame"), 0);
    glUniform1i(glGetUniformLocation(p, "ramp"), 1);
    presentSize_ = glGetUniformLocation(p, "size");
}

// Nothing here keeps the pointer, so freeing the output falls to the caller.
GfxOutput* sdlCreateGlOutput(u32 width, u32 height) { return new SdlGlOutput(width, height); }

// ---- Depth read-back --------------------------------------------------------------------------

void SdlGlOutput::releaseDepthReads() {
    // Resetting the entry also forgets its byte count, so the next request allocates a new buffer
    // of the right size.
    for (DepthRead& r : depthReads_) {
        if (r.fence) glDeleteSync(r.fence);
        if (r.buffer) glDeleteBuffers(1, &r.buffer);
        r = DepthRead{};
    }
}

// Starts a copy of the back buffer's depth into the next slot of a ring without waiting for it;
// depthReadback collects it in a later call, together with tag, which tells the caller which
// request it answers. It reads backDepth_ even while another depth surface is set.
bool SdlGlOutput::requestDepthReadback(u32 tag) {
    if (!live() || width_ == 0 || height_ == 0) return false;
    DepthRead& r = depthReads_[depthNext_];
    depthNext_ = (depthNext_ + 1) % DEPTH_READS;
    if (r.fence) glDeleteSync(r.fence);  // the oldest copy, never collected, gives way
    r.fence = nullptr;
    if (!r.buffer) glGenBuffers(1, &r.buffer);
    const GLsizeiptr bytes = static_cast<GLsizeiptr>(width_) * height_ * sizeof(f32);
    glBindBuffer(GL_PIXEL_PACK_BUFFER, r.buffer);
    // Storage is reused while the size stays the same; at 640x480 it is 640 * 480 * 4 = 1228800
    // bytes.
    if (r.bytes != static_cast<size_t>(bytes)) {
        glBufferData(GL_PIXEL_PACK_BUFFER, bytes, nullptr, GL_STREAM_READ);
        r.bytes = static_cast<size_t>(bytes);
    }
    // The back buffer's depth through the read framebuffer; its rows run from the top.
    glBindFramebuffer(GL_READ_FRAMEBUFFER, readFbo_);
    glFramebufferTexture2D(GL_READ_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, backColour_, 0);
    glFramebufferRenderbuffer(GL_READ_FRAMEBUFFER, GL_DEPTH_STENCIL_ATTACHMENT, GL_RENDERBUFFER, backDepth_);
    // With a pack buffer bound, the last argument is an offset into it, so nullptr means its first
    // byte.
    glReadPixels(0, 0, static_cast<GLsizei>(width_), static_cast<GLsizei>(height_), GL_DEPTH_COMPONENT, GL_FLOAT,
                 nullptr);
    glFramebufferRenderbuffer(GL_READ_FRAMEBUFFER, GL_DEPTH_STENCIL_ATTACHMENT, GL_RENDERBUFFER, 0);
    glBindFramebuffer(GL_READ_FRAMEBUFFER, fbo_);
    // Left bound, the buffer would make readTarget and captureFrame pass their pointers as offsets
    // into it.
    glBindBuffer(GL_PIXEL_PACK_BUFFER, 0);
    // Placed after the read, so the fence signals only once the depth values are in the buffer.
    r.fence = glFenceSync(GL_SYNC_GPU_COMMANDS_COMPLETE, 0);
    r.tag = tag;
    r.width = width_;
    r.height = height_;
    return r.fence != nullptr;
}

// Gives false when no copy has finished or the buffer cannot be mapped, and then leaves the
// caller's variables alone. On success *depth points into depthRows_, which the next collected
// copy overwrites.
bool SdlGlOutput::depthReadback(u32* tag, const f32** depth, u32* width, u32* height) {
    if (!live()) return false;
    // The newest copy that has arrived; older ones that arrived go unread.
    DepthRead* done = nullptr;
    for (int k = 0; k < DEPTH_READS; ++k) {
        // depthNext_ is the slot to be written next and so the oldest; from there the loop runs
        // towards the newest, and the last finished one wins. With three slots and depthNext_ at 1
        // the order would be 1, 2, 0.
        DepthRead& r = depthReads_[(depthNext_ + k) % DEPTH_READS];
        if (!r.fence) continue;
        // The flush bit makes sure the fence is sent to the GPU; without it, polling might never
        // see it signalled.
        const GLenum state = glClientWaitSync(r.fence, GL_SYNC_FLUSH_COMMANDS_BIT, 0);  // no wait
        if (state != GL_ALREADY_SIGNALED && state != GL_CONDITION_SATISFIED) continue;
        glDeleteSync(r.fence);
        r.fence = nullptr;
        done = &r;
    }
    if (!done) return false;
    const size_t count = static_cast<size_t>(done->width) * done->height;
    depthRows_.resize(count);
    glBindBuffer(GL_PIXEL_PACK_BUFFER, done->buffer);
    const void* p = glMapBufferRange(GL_PIXEL_PACK_BUFFER, 0, static_cast<GLsizeiptr>(count * sizeof(f32)), GL_MAP_READ_BIT);
    bool ok = p != nullptr;
    if (ok) {
        // The values are copied out so the buffer can be unmapped and reused for a new request
        // while the caller still reads them.
        std::memcpy(depthRows_.data(), p, count * sizeof(f32));
        glUnmapBuffer(GL_PIXEL_PACK_BUFFER);
    }
    glBindBuffer(GL_PIXEL_PACK_BUFFER, 0);
    if (!ok) return false;
    *tag = done->tag;
    *depth = depthRows_.data();
    *width = done->width;
    *height = done->height;
    return true;
}
