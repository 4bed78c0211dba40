// The device's output over OpenGL 3.3 core: clears, presentation with an optional copy
// of each presented frame, gamma, viewport, scissor and depth-stencil surfaces.
//
// The device speaks in top-left coordinates; GL's window origin is bottom-left, so every
// rectangle is flipped against the back buffer's height.
#include "host/sdl/sdl_internal.h"

#include <SDL.h>
#include <epoxy/gl.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

namespace {

struct GlDepthSurface {
    GLuint renderbuffer = 0;  // 0: a free slot
    GfxFormat format = GFXFMT_UNKNOWN;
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

private:
    // The context this output was made with is still the one in use.
    bool live() const { return sdlGlGeneration() == generation_; }
    GLuint target() const { return offscreen_ ? fbo_ : 0; }
    void bindTarget() { glBindFramebuffer(GL_FRAMEBUFFER, target()); }
    void copyColour(GLuint from, GLuint to);
    bool attachDepth(u32 id);
    void captureFrame();
    void applyScissorBox();

    u32 generation_;
    u32 width_, height_;
    GfxViewport viewport_ = {};
    GfxRect scissor_ = {};
    GfxGammaRamp gamma_ = {};
    std::vector<GlDepthSurface> depth_;  // id = index + 1
    u32 currentDepth_ = 0;
    // While a depth surface of our own (or none at all) is bound, drawing goes to this
    // framebuffer; its colour is copied into the back buffer when leaving it and before
    // every present, so what is drawn stays visible.
    GLuint fbo_ = 0, fboColour_ = 0;
    bool offscreen_ = false;
    bool reportedIncomplete_ = false;
    std::vector<u32> frame_;    // the last presented frame, rows from the top
    u32 frameWidth_ = 0, frameHeight_ = 0;
    std::vector<u32> readRows_;  // glReadPixels gives rows from the bottom
};

SdlGlOutput::SdlGlOutput(u32 width, u32 height)
    : generation_(sdlGlGeneration()), width_(width), height_(height) {
    viewport_ = {0, 0, width, height, 0.0f, 1.0f};
    scissor_ = {0, 0, static_cast<i32>(width), static_cast<i32>(height)};
    glBindFramebuffer(GL_FRAMEBUFFER, 0);
    setViewport(viewport_);
    setScissor(scissor_);
    // The first frame shows black, not whatever the buffer held.
    clear(nullptr, GFXCLEAR_TARGET | GFXCLEAR_ZBUFFER | GFXCLEAR_STENCIL, 0xFF000000u, 1.0f, 0);
}

SdlGlOutput::~SdlGlOutput() {
    if (!live()) return;  // the context, and with it every GL object, is gone already
    glBindFramebuffer(GL_FRAMEBUFFER, 0);
    if (fbo_) glDeleteFramebuffers(1, &fbo_);
    if (fboColour_) glDeleteRenderbuffers(1, &fboColour_);
    for (GlDepthSurface& d : depth_)
        if (d.renderbuffer) glDeleteRenderbuffers(1, &d.renderbuffer);
}

void SdlGlOutput::resize(u32 width, u32 height) {
    if (width == 0 || height == 0) return;
    width_ = width;
    height_ = height;
    frame_.clear();
    frameWidth_ = frameHeight_ = 0;
    SDL_Window* window = sdlWindow();
    if (window && !(SDL_GetWindowFlags(window) & SDL_WINDOW_FULLSCREEN))
        sdlSizeWindow(static_cast<i32>(width), static_cast<i32>(height));
    if (!live()) return;
    if (fboColour_) {
        glBindRenderbuffer(GL_RENDERBUFFER, fboColour_);
        glRenderbufferStorage(GL_RENDERBUFFER, GL_RGBA8, static_cast<GLsizei>(width),
                              static_cast<GLsizei>(height));
    }
    setViewport({0, 0, width, height, 0.0f, 1.0f});
    setScissor({0, 0, static_cast<i32>(width), static_cast<i32>(height)});
}

void SdlGlOutput::applyScissorBox() {
    i32 l = scissor_.left, t = scissor_.top;
    i32 w = std::max(scissor_.right - l, 0), h = std::max(scissor_.bottom - t, 0);
    glScissor(l, static_cast<i32>(height_) - t - h, w, h);
}

void SdlGlOutput::clear(const GfxRect* rect, u32 flags, u32 argb, f32 z, u32 stencil) {
    if (!live()) return;
    i32 l = 0, t = 0, r = static_cast<i32>(width_), b = static_cast<i32>(height_);
    if (rect) {
        l = std::max(rect->left, l);
        t = std::max(rect->top, t);
        r = std::min(rect->right, r);
        b = std::min(rect->bottom, b);
    }
    if (l >= r || t >= b) return;

    // A clear writes every channel whatever the drawing masks say; they are put back after.
    GLbitfield bits = 0;
    GLboolean colourMask[4], depthMask;
    GLint stencilFront, stencilBack;
    glGetBooleanv(GL_COLOR_WRITEMASK, colourMask);
    glGetBooleanv(GL_DEPTH_WRITEMASK, &depthMask);
    glGetIntegerv(GL_STENCIL_WRITEMASK, &stencilFront);
    glGetIntegerv(GL_STENCIL_BACK_WRITEMASK, &stencilBack);
    if (flags & GFXCLEAR_TARGET) {
        glClearColor(((argb >> 16) & 0xFF) / 255.0f, ((argb >> 8) & 0xFF) / 255.0f,
                     (argb & 0xFF) / 255.0f, (argb >> 24) / 255.0f);
        glColorMask(GL_TRUE, GL_TRUE, GL_TRUE, GL_TRUE);
        bits |= GL_COLOR_BUFFER_BIT;
    }
    if (flags & GFXCLEAR_ZBUFFER) {
        glClearDepth(std::clamp(z, 0.0f, 1.0f));
        glDepthMask(GL_TRUE);
        bits |= GL_DEPTH_BUFFER_BIT;
    }
    if (flags & GFXCLEAR_STENCIL) {
        glClearStencil(static_cast<GLint>(stencil & 0xFF));
        glStencilMask(0xFF);
        bits |= GL_STENCIL_BUFFER_BIT;
    }
    if (!bits) return;
    GLboolean scissorOn = glIsEnabled(GL_SCISSOR_TEST);
    glEnable(GL_SCISSOR_TEST);
    glScissor(l, static_cast<i32>(height_) - b, r - l, b - t);
    glClear(bits);
    applyScissorBox();
    if (!scissorOn) glDisable(GL_SCISSOR_TEST);
    glColorMask(colourMask[0], colourMask[1], colourMask[2], colourMask[3]);
    glDepthMask(depthMask);
    glStencilMaskSeparate(GL_FRONT, static_cast<GLuint>(stencilFront));
    glStencilMaskSeparate(GL_BACK, static_cast<GLuint>(stencilBack));
}

void SdlGlOutput::copyColour(GLuint from, GLuint to) {
    GLboolean scissorOn = glIsEnabled(GL_SCISSOR_TEST);  // a blit is scissored too
    glDisable(GL_SCISSOR_TEST);
    glBindFramebuffer(GL_READ_FRAMEBUFFER, from);
    glBindFramebuffer(GL_DRAW_FRAMEBUFFER, to);
    GLint w = static_cast<GLint>(width_), h = static_cast<GLint>(height_);
    glBlitFramebuffer(0, 0, w, h, 0, 0, w, h, GL_COLOR_BUFFER_BIT, GL_NEAREST);
    if (scissorOn) glEnable(GL_SCISSOR_TEST);
    bindTarget();
}

void SdlGlOutput::captureFrame() {
    size_t count = static_cast<size_t>(width_) * height_;
    readRows_.resize(count);
    frame_.resize(count);
    GLint packBuffer = 0;
    glGetIntegerv(GL_PIXEL_PACK_BUFFER_BINDING, &packBuffer);
    glBindBuffer(GL_PIXEL_PACK_BUFFER, 0);
    glPixelStorei(GL_PACK_ALIGNMENT, 4);
    glPixelStorei(GL_PACK_ROW_LENGTH, 0);
    glBindFramebuffer(GL_READ_FRAMEBUFFER, 0);
    glReadBuffer(GL_BACK);
    // BGRA as 8-8-8-8 reversed is one 0xAARRGGBB word per pixel.
    glReadPixels(0, 0, static_cast<GLsizei>(width_), static_cast<GLsizei>(height_), GL_BGRA,
                 GL_UNSIGNED_INT_8_8_8_8_REV, readRows_.data());
    glBindBuffer(GL_PIXEL_PACK_BUFFER, static_cast<GLuint>(packBuffer));
    bindTarget();
    for (u32 y = 0; y < height_; ++y)
        std::memcpy(&frame_[static_cast<size_t>(y) * width_],
                    &readRows_[static_cast<size_t>(height_ - 1 - y) * width_], width_ * sizeof(u32));
    frameWidth_ = width_;
    frameHeight_ = height_;
}

void SdlGlOutput::present() {
    if (!live()) return;
    if (offscreen_) copyColour(fbo_, 0);
    // The back buffer's content is undefined after the swap, so the copy is taken before.
    const char* shot = std::getenv("ORVANE_SCREENSHOT");
    if (shot && *shot) captureFrame();
    SDL_GL_SwapWindow(sdlWindow());
}

bool SdlGlOutput::readBackBuffer(u32* pixels, u32 width, u32 height) {
    if (!pixels || frame_.empty() || width != frameWidth_ || height != frameHeight_) return false;
    std::memcpy(pixels, frame_.data(), frame_.size() * sizeof(u32));
    return true;
}

void SdlGlOutput::setGammaRamp(const GfxGammaRamp& ramp) {
    gamma_ = ramp;
    // Only some video drivers can set a ramp (none offscreen); without one the image is
    // shown unchanged.
    if (SDL_Window* window = sdlWindow())
        SDL_SetWindowGammaRamp(window, gamma_.red, gamma_.green, gamma_.blue);
}

u32 SdlGlOutput::createDepthSurface(u32 width, u32 height, GfxFormat format) {
    if (!live() || width == 0 || height == 0) return GFX_OUTPUT_NO_DEPTH;
    GlDepthSurface d;
    d.format = format == GFXFMT_D16 ? GFXFMT_D16 : GFXFMT_D24S8;
    glGenRenderbuffers(1, &d.renderbuffer);
    glBindRenderbuffer(GL_RENDERBUFFER, d.renderbuffer);
    glRenderbufferStorage(GL_RENDERBUFFER,
                          d.format == GFXFMT_D16 ? GL_DEPTH_COMPONENT16 : GL_DEPTH24_STENCIL8,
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
    if (currentDepth_ == id) setDepthSurface(0);
    if (live()) glDeleteRenderbuffers(1, &depth_[id - 1].renderbuffer);
    depth_[id - 1] = {};
}

bool SdlGlOutput::attachDepth(u32 id) {
    if (!fboColour_) {
        glGenRenderbuffers(1, &fboColour_);
        glBindRenderbuffer(GL_RENDERBUFFER, fboColour_);
        glRenderbufferStorage(GL_RENDERBUFFER, GL_RGBA8, static_cast<GLsizei>(width_),
                              static_cast<GLsizei>(height_));
    }
    if (!fbo_) glGenFramebuffers(1, &fbo_);
    glBindFramebuffer(GL_FRAMEBUFFER, fbo_);
    glFramebufferRenderbuffer(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_RENDERBUFFER, fboColour_);
    // Clearing the combined point detaches both depth and stencil.
    glFramebufferRenderbuffer(GL_FRAMEBUFFER, GL_DEPTH_STENCIL_ATTACHMENT, GL_RENDERBUFFER, 0);
    if (id != GFX_OUTPUT_NO_DEPTH) {
        const GlDepthSurface& d = depth_[id - 1];
        glFramebufferRenderbuffer(GL_FRAMEBUFFER,
                                  d.format == GFXFMT_D16 ? GL_DEPTH_ATTACHMENT : GL_DEPTH_STENCIL_ATTACHMENT,
                                  GL_RENDERBUFFER, d.renderbuffer);
    }
    // Attachments of different sizes are allowed: drawing covers the smaller one, which
    // is the colour as long as the depth surface is at least the back buffer's size.
    bool complete = glCheckFramebufferStatus(GL_FRAMEBUFFER) == GL_FRAMEBUFFER_COMPLETE;
    bindTarget();
    return complete;
}

void SdlGlOutput::setDepthSurface(u32 id) {
    if (id == currentDepth_) return;
    bool known = id == 0 || id == GFX_OUTPUT_NO_DEPTH ||
                 (id <= depth_.size() && depth_[id - 1].renderbuffer);
    if (!known || !live()) return;
    currentDepth_ = id;
    bool wasOffscreen = offscreen_;
    if (id == 0) {
        if (wasOffscreen) {
            offscreen_ = false;
            copyColour(fbo_, 0);
        }
        return;
    }
    if (!attachDepth(id)) {
        if (!reportedIncomplete_)
            std::fprintf(stderr, "host(sdl): depth surface %u cannot be drawn with; using the "
                                 "back buffer's own\n", id);
        reportedIncomplete_ = true;
        if (wasOffscreen) {
            offscreen_ = false;
            copyColour(fbo_, 0);
        }
        return;
    }
    offscreen_ = true;
    if (!wasOffscreen) copyColour(0, fbo_);  // drawing goes on over what is there
    bindTarget();
}

void SdlGlOutput::setViewport(const GfxViewport& vp) {
    viewport_ = vp;
    if (!live()) return;
    glViewport(static_cast<GLint>(vp.x),
               static_cast<GLint>(height_) - static_cast<GLint>(vp.y) - static_cast<GLint>(vp.height),
               static_cast<GLsizei>(vp.width), static_cast<GLsizei>(vp.height));
    glDepthRange(vp.minZ, vp.maxZ);
}

void SdlGlOutput::setScissor(const GfxRect& rect) {
    scissor_ = rect;
    if (live()) applyScissorBox();
}

}  // namespace

GfxOutput* sdlCreateGlOutput(u32 width, u32 height) { return new SdlGlOutput(width, height); }
