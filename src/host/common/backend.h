// What each host backend (sdl, null) provides to the common host code.
// Internal to host/: the game never includes this.
#pragma once
#include "host/gfx.h"
#include "host/win.h"

constexpr u32 GFX_OUTPUT_NO_DEPTH = 0xFFFFFFFFu;

// The drawing output behind a GfxDevice. The device keeps all state and resources and
// calls the output for what reaches the screen.
class GfxOutput {
public:
    virtual ~GfxOutput() = default;
    // The back buffer (colour plus a 24-bit depth, 8-bit stencil attachment) has a new size.
    virtual void resize(u32 width, u32 height) = 0;
    // The device has already clipped `rect` to its viewport (and to the scissor rectangle
    // while the scissor test is on); null: the whole back buffer.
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
};

class HostBackend {
public:
    virtual ~HostBackend() = default;
    virtual const char* name() const = 0;
    // Creates the one window; the common code owns the HostWindow record.
    virtual bool openWindow(const char* title, i32 width, i32 height) = 0;
    virtual void closeWindow() = 0;
    virtual void setWindowMode(i32 width, i32 height, bool fullScreen) = 0;
    // Turns pending operating-system events into host messages (hostPostMessage), key
    // events (hostRunKeyboardHooks, inputKeyEvent) and mouse input. Never blocks.
    virtual void pumpEvents() = 0;
    // Adapter description: modes, capabilities, identifier, desktop mode.
    virtual void describeAdapter(GfxSystem* system) = 0;
    // The output for a new device; null when it cannot be made.
    virtual GfxOutput* createOutput(const GfxPresentParameters& pp) = 0;
};

HostBackend* hostNullBackend();
HostBackend* hostSdlBackend();
HostBackend* hostCurrentBackend();  // chosen by hostInit (read from ORVANE_HOST if it never ran)
// The window that the common code keeps (null while none is open): backends address
// the messages they post to it.
HostWindow* hostMainWindow();
