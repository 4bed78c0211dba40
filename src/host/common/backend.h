// What each host backend (sdl, null) provides to the common host code.
// Internal to host/: the game never includes this.
#pragma once
#include "host/common/gfx_output.h"
#include "host/gfx.h"
#include "host/win.h"

class SoundOutput;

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
    // The output the sound device's mixer feeds (host/common/sound_output.h); null when
    // there is no sound device.
    virtual SoundOutput* createSoundOutput() = 0;
};

HostBackend* hostNullBackend();
HostBackend* hostSdlBackend();
HostBackend* hostCurrentBackend();  // chosen by hostInit (read from ORVANE_HOST if it never ran)
// The window that the common code keeps (null while none is open): backends address
// the messages they post to it.
HostWindow* hostMainWindow();
