// The sdl backend: SDL2 for the window, events, keyboard and mouse; an OpenGL 3.3 core
// context for the device's output.
#include "host/app.h"
#include "host/common/play_script.h"
#include "host/input.h"
#include "host/sdl/sdl_internal.h"
#include "host/sdl/sdl_keymap.h"

#include <SDL.h>
#include <epoxy/gl.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

namespace {

constexpr i32 WHEEL_DELTA = 120;  // wheel units per notch, as the mouse state counts them

// The game always asks for full-screen modes; a window serves unless this says otherwise.
bool sdlRealFullScreen() {
    const char* v = std::getenv("ORVANE_FULLSCREEN");
    return v && std::strcmp(v, "1") == 0;
}

class SdlBackend final : public HostBackend {
public:
    const char* name() const override { return "sdl"; }
    bool openWindow(const char* title, i32 width, i32 height) override;
    void closeWindow() override;
    void setWindowMode(i32 width, i32 height, bool fullScreen) override;
    void pumpEvents() override;
    void describeAdapter(GfxSystem* system) override;
    GfxOutput* createOutput(const GfxPresentParameters& pp) override;
    SoundOutput* createSoundOutput() override { return sdlCreateSoundOutput(); }

    SDL_Window* window() const { return window_; }
    void sizeWindow(i32 width, i32 height);
    u32 glGeneration() const { return glGeneration_; }

private:
    bool startSdl();
    void stopSdl();
    bool makeContext();
    void destroyContext();
    void handleKey(const SDL_KeyboardEvent& key);
    void handleText(const char* text);
    void handleWindowEvent(const SDL_WindowEvent& ev);
    void openPad(i32 deviceIndex);
    void closePad(SDL_JoystickID id);
    void readPad();

    bool sdlUp_ = false;
    bool padUp_ = false;
    SDL_GameController* pad_ = nullptr;
    SDL_Window* window_ = nullptr;
    SDL_GLContext gl_ = nullptr;
    u32 glGeneration_ = 1;
};

SdlBackend g_backend;

void sdlSetGlAttributes() {
    SDL_GL_SetAttribute(SDL_GL_CONTEXT_MAJOR_VERSION, 3);
    SDL_GL_SetAttribute(SDL_GL_CONTEXT_MINOR_VERSION, 3);
    SDL_GL_SetAttribute(SDL_GL_CONTEXT_PROFILE_MASK, SDL_GL_CONTEXT_PROFILE_CORE);
    SDL_GL_SetAttribute(SDL_GL_DOUBLEBUFFER, 1);
    SDL_GL_SetAttribute(SDL_GL_RED_SIZE, 8);
    SDL_GL_SetAttribute(SDL_GL_GREEN_SIZE, 8);
    SDL_GL_SetAttribute(SDL_GL_BLUE_SIZE, 8);
    SDL_GL_SetAttribute(SDL_GL_ALPHA_SIZE, 8);  // the back buffer is A8R8G8B8
    SDL_GL_SetAttribute(SDL_GL_DEPTH_SIZE, 24);
    SDL_GL_SetAttribute(SDL_GL_STENCIL_SIZE, 8);
}

bool SdlBackend::startSdl() {
    if (sdlUp_) return true;
    // Closing the window is a message to the game, never a quit behind its back.
    SDL_SetHint(SDL_HINT_QUIT_ON_LAST_WINDOW_CLOSE, "0");
    if (SDL_InitSubSystem(SDL_INIT_VIDEO | SDL_INIT_EVENTS) != 0) {
        std::fprintf(stderr, "host(sdl): cannot start SDL video: %s\n", SDL_GetError());
        return false;
    }
    sdlUp_ = true;
    // Without the controller subsystem the game still runs on keyboard and mouse.
    padUp_ = SDL_InitSubSystem(SDL_INIT_GAMECONTROLLER) == 0;
    if (padUp_)
        for (i32 i = 0; i < SDL_NumJoysticks() && !pad_; ++i) openPad(i);
    return true;
}

void SdlBackend::openPad(i32 deviceIndex) {
    if (pad_ || !SDL_IsGameController(deviceIndex)) return;
    pad_ = SDL_GameControllerOpen(deviceIndex);
}

void SdlBackend::closePad(SDL_JoystickID id) {
    if (!pad_ || SDL_JoystickInstanceID(SDL_GameControllerGetJoystick(pad_)) != id) return;
    SDL_GameControllerClose(pad_);
    pad_ = nullptr;
    inputPadSet(nullptr);
    for (i32 i = 0; i < SDL_NumJoysticks() && !pad_; ++i) openPad(i);  // another one takes over
}

void SdlBackend::readPad() {
    if (!pad_) {
        inputPadSet(nullptr);
        return;
    }
    InputPadState st{};
    st.connected = 1;
    static const struct {
        SDL_GameControllerButton button;
        u32 bit;
    } BUTTONS[] = {
        {SDL_CONTROLLER_BUTTON_A, INPUT_PAD_A}, {SDL_CONTROLLER_BUTTON_B, INPUT_PAD_B},
        {SDL_CONTROLLER_BUTTON_X, INPUT_PAD_X}, {SDL_CONTROLLER_BUTTON_Y, INPUT_PAD_Y},
        {SDL_CONTROLLER_BUTTON_BACK, INPUT_PAD_BACK}, {SDL_CONTROLLER_BUTTON_START, INPUT_PAD_START},
        {SDL_CONTROLLER_BUTTON_LEFTSTICK, INPUT_PAD_LEFT_STICK}, {SDL_CONTROLLER_BUTTON_RIGHTSTICK, INPUT_PAD_RIGHT_STICK},
        {SDL_CONTROLLER_BUTTON_LEFTSHOULDER, INPUT_PAD_LEFT_SHOULDER},
        {SDL_CONTROLLER_BUTTON_RIGHTSHOULDER, INPUT_PAD_RIGHT_SHOULDER},
        {SDL_CONTROLLER_BUTTON_DPAD_UP, INPUT_PAD_UP}, {SDL_CONTROLLER_BUTTON_DPAD_DOWN, INPUT_PAD_DOWN},
        {SDL_CONTROLLER_BUTTON_DPAD_LEFT, INPUT_PAD_LEFT}, {SDL_CONTROLLER_BUTTON_DPAD_RIGHT, INPUT_PAD_RIGHT},
    };
    for (const auto& b : BUTTONS)
        if (SDL_GameControllerGetButton(pad_, b.button)) st.buttons |= b.bit;
    auto axis = [&](SDL_GameControllerAxis a) { return static_cast<f32>(SDL_GameControllerGetAxis(pad_, a)) / 32767.0f; };
    st.axis[INPUT_PAD_LEFT_X] = axis(SDL_CONTROLLER_AXIS_LEFTX);
    st.axis[INPUT_PAD_LEFT_Y] = -axis(SDL_CONTROLLER_AXIS_LEFTY);  // SDL's y grows downwards
    st.axis[INPUT_PAD_RIGHT_X] = axis(SDL_CONTROLLER_AXIS_RIGHTX);
    st.axis[INPUT_PAD_RIGHT_Y] = -axis(SDL_CONTROLLER_AXIS_RIGHTY);
    st.axis[INPUT_PAD_TRIGGER_LEFT] = axis(SDL_CONTROLLER_AXIS_TRIGGERLEFT);
    st.axis[INPUT_PAD_TRIGGER_RIGHT] = axis(SDL_CONTROLLER_AXIS_TRIGGERRIGHT);
    inputPadSet(&st);
}

void SdlBackend::stopSdl() {
    if (!sdlUp_) return;
    if (pad_) SDL_GameControllerClose(pad_);
    pad_ = nullptr;
    inputPadSet(nullptr);
    if (padUp_) SDL_QuitSubSystem(SDL_INIT_GAMECONTROLLER);
    padUp_ = false;
    SDL_QuitSubSystem(SDL_INIT_VIDEO | SDL_INIT_EVENTS);
    sdlUp_ = false;
}

bool SdlBackend::openWindow(const char* title, i32 width, i32 height) {
    if (!startSdl()) return false;
    if (width <= 0) width = 640;
    if (height <= 0) height = 480;
    if (window_) {
        SDL_SetWindowTitle(window_, title ? title : "");
        SDL_SetWindowSize(window_, width, height);
        return true;
    }
    sdlSetGlAttributes();
    window_ = SDL_CreateWindow(title ? title : "", SDL_WINDOWPOS_UNDEFINED, SDL_WINDOWPOS_UNDEFINED,
                               width, height, SDL_WINDOW_OPENGL);
    if (!window_) {
        std::fprintf(stderr, "host(sdl): cannot create the window: %s\n", SDL_GetError());
        return false;
    }
    SDL_StartTextInput();
    return true;
}

void SdlBackend::closeWindow() {
    destroyContext();
    if (window_) {
        SDL_StopTextInput();
        SDL_DestroyWindow(window_);
        window_ = nullptr;
    }
    stopSdl();
}

bool SdlBackend::makeContext() {
    if (gl_) return SDL_GL_MakeCurrent(window_, gl_) == 0;
    if (!window_) return false;
    sdlSetGlAttributes();
    gl_ = SDL_GL_CreateContext(window_);
    if (!gl_) {
        std::fprintf(stderr, "host(sdl): cannot create an OpenGL 3.3 core context: %s\n",
                     SDL_GetError());
        return false;
    }
    if (SDL_GL_MakeCurrent(window_, gl_) != 0) {
        std::fprintf(stderr, "host(sdl): cannot use the OpenGL context: %s\n", SDL_GetError());
        destroyContext();
        return false;
    }
    SDL_GL_SetSwapInterval(0);  // unsupported on some drivers; presenting unsynced is the aim
    return true;
}

void SdlBackend::destroyContext() {
    if (!gl_) return;
    SDL_GL_MakeCurrent(window_, nullptr);
    SDL_GL_DeleteContext(gl_);
    gl_ = nullptr;
    ++glGeneration_;
}

void SdlBackend::setWindowMode(i32 width, i32 height, bool fullScreen) {
    if (!window_ || width <= 0 || height <= 0) return;
    if (fullScreen && sdlRealFullScreen()) {
        SDL_DisplayMode want = {};
        want.w = width;
        want.h = height;
        SDL_DisplayMode mode;
        i32 display = SDL_GetWindowDisplayIndex(window_);
        if (SDL_GetClosestDisplayMode(display < 0 ? 0 : display, &want, &mode))
            SDL_SetWindowDisplayMode(window_, &mode);
        SDL_SetWindowSize(window_, width, height);
        if (SDL_SetWindowFullscreen(window_, SDL_WINDOW_FULLSCREEN) != 0)
            std::fprintf(stderr, "host(sdl): full screen refused: %s\n", SDL_GetError());
        if (gl_) SDL_GL_SwapWindow(window_);  // takes up the new size, as in sizeWindow
        return;
    }
    if (SDL_GetWindowFlags(window_) & SDL_WINDOW_FULLSCREEN) SDL_SetWindowFullscreen(window_, 0);
    sizeWindow(width, height);
}

void SdlBackend::sizeWindow(i32 width, i32 height) {
    if (!window_ || width <= 0 || height <= 0) return;
    i32 w, h;
    SDL_GetWindowSize(window_, &w, &h);
    if (w == width && h == height) return;
    const char* driver = SDL_GetCurrentVideoDriver();
    if (!gl_ || !driver || std::strcmp(driver, "offscreen") != 0) {
        SDL_SetWindowSize(window_, width, height);
        // The context takes the drawable's new size at the next swap; without one here the
        // next frame would still be drawn at the old size.
        if (gl_) SDL_GL_SwapWindow(window_);
        return;
    }
    // The offscreen driver's surface keeps the size it was made with; a new window of the
    // new size takes over the context, so every GL object lives on.
    sdlSetGlAttributes();
    SDL_Window* fresh = SDL_CreateWindow(SDL_GetWindowTitle(window_), SDL_WINDOWPOS_UNDEFINED,
                                         SDL_WINDOWPOS_UNDEFINED, width, height, SDL_WINDOW_OPENGL);
    if (!fresh || SDL_GL_MakeCurrent(fresh, gl_) != 0) {
        std::fprintf(stderr, "host(sdl): cannot resize the window: %s\n", SDL_GetError());
        if (fresh) SDL_DestroyWindow(fresh);
        SDL_GL_MakeCurrent(window_, gl_);
        return;
    }
    SDL_DestroyWindow(window_);
    window_ = fresh;
}

// ---- Events ------------------------------------------------------------------------

void SdlBackend::handleKey(const SDL_KeyboardEvent& ev) {
    i32 scancode = ev.keysym.scancode;
    u8 key = sdlKeyCode(scancode);
    u32 vk = sdlVirtualKey(scancode);
    if (!key && !vk) return;
    bool down = ev.type == SDL_KEYDOWN;
    bool alt = (ev.keysym.mod & KMOD_ALT) != 0;
    HostKeyboardEvent hook = {};
    hook.vkCode = vk;
    hook.scanCode = key & 0x7F;  // the extended keys share the low seven bits
    hook.flags = alt ? LLKHF_ALTDOWN : 0;
    hook.time = ev.timestamp;
    u32 message = down ? (alt ? WM_SYSKEYDOWN : WM_KEYDOWN) : (alt ? WM_SYSKEYUP : WM_KEYUP);
    if (hostRunKeyboardHooks(message, &hook)) return;
    if (key) inputKeyEvent(key, down);
    // Text input carries printable characters only; the editing keys' characters come
    // from the key itself, as typing them into a text field expects.
    if (down) {
        u32 ch = 0;
        switch (scancode) {
        case SDL_SCANCODE_BACKSPACE: ch = 8; break;
        case SDL_SCANCODE_TAB: ch = 9; break;
        case SDL_SCANCODE_RETURN:
        case SDL_SCANCODE_KP_ENTER: ch = 13; break;
        case SDL_SCANCODE_ESCAPE: ch = 27; break;
        default: break;
        }
        if (ch) hostPostMessage(hostMainWindow(), WM_CHAR, ch, 1);
    }
}

void SdlBackend::handleText(const char* text) {
    u32 codes[SDL_TEXTINPUTEVENT_TEXT_SIZE];
    u32 n = sdlDecodeUtf8(text, codes, SDL_TEXTINPUTEVENT_TEXT_SIZE);
    for (u32 i = 0; i < n; ++i) {
        if (codes[i] > 255) continue;  // the game's characters are one byte
        hostPostMessage(hostMainWindow(), WM_CHAR, codes[i], 1);
    }
}

void SdlBackend::handleWindowEvent(const SDL_WindowEvent& ev) {
    HostWindow* w = hostMainWindow();
    // A scripted run plays at the window throughout: the focus the X server gives or takes,
    // whenever it comes, would pause the game or drop held keys at a different frame each run.
    const bool focus = ev.event == SDL_WINDOWEVENT_FOCUS_GAINED || ev.event == SDL_WINDOWEVENT_FOCUS_LOST;
    if (focus && hostPlayScriptOn()) return;
    switch (ev.event) {
    case SDL_WINDOWEVENT_CLOSE: hostPostMessage(w, WM_CLOSE, 0, 0); break;
    case SDL_WINDOWEVENT_FOCUS_GAINED:
        inputSetForeground(true);
        hostPostMessage(w, WM_ACTIVATEAPP, 1, 0);
        break;
    case SDL_WINDOWEVENT_FOCUS_LOST:
        inputSetForeground(false);
        hostPostMessage(w, WM_ACTIVATEAPP, 0, 0);
        break;
    case SDL_WINDOWEVENT_EXPOSED: hostPostMessage(w, WM_PAINT, 0, 0); break;
    default: break;
    }
}

// The play script's input due by now, queued as the events the window would have had, so it
// goes the way a player's keys and mouse go.
void sdlQueuePlayScriptInput() {
    PlayEvent e;
    while (hostPlayScriptNextInput(appFrameCount(), &e)) {
        SDL_Event ev = {};
        switch (e.kind) {
        case PLAY_KEY_DOWN:
        case PLAY_KEY_UP: {
            const SDL_Scancode code = SDL_GetScancodeFromName(e.key.c_str());
            if (code == SDL_SCANCODE_UNKNOWN) {
                std::fprintf(stderr, "host(sdl): the play script names no key \"%s\"\n", e.key.c_str());
                continue;
            }
            ev.type = e.kind == PLAY_KEY_DOWN ? SDL_KEYDOWN : SDL_KEYUP;
            ev.key.state = e.kind == PLAY_KEY_DOWN ? SDL_PRESSED : SDL_RELEASED;
            ev.key.keysym.scancode = code;
            ev.key.keysym.sym = SDL_GetKeyFromScancode(code);
            break;
        }
        case PLAY_MOUSE_MOVE:
            ev.type = SDL_MOUSEMOTION;
            ev.motion.xrel = e.a;
            ev.motion.yrel = e.b;
            break;
        case PLAY_BUTTON_DOWN:
        case PLAY_BUTTON_UP: {
            static const u8 BUTTONS[] = {SDL_BUTTON_LEFT, SDL_BUTTON_RIGHT, SDL_BUTTON_MIDDLE, SDL_BUTTON_X1};
            ev.type = e.kind == PLAY_BUTTON_DOWN ? SDL_MOUSEBUTTONDOWN : SDL_MOUSEBUTTONUP;
            ev.button.button = BUTTONS[e.a];
            ev.button.state = e.kind == PLAY_BUTTON_DOWN ? SDL_PRESSED : SDL_RELEASED;
            break;
        }
        }
        SDL_PushEvent(&ev);
    }
}

void SdlBackend::pumpEvents() {
    if (!sdlUp_) return;
    if (hostPlayScriptOn()) sdlQueuePlayScriptInput();
    // An acquired exclusive mouse reports motion without stopping at the window's edge.
    static bool relative = false;
    if (inputMouseCaptured() != relative) {
        relative = inputMouseCaptured();
        // Switching the mode drops the motion events SDL holds; those that came after the
        // mouse was acquired still count, so they are taken out first and put back after.
        SDL_Event held[64];
        std::vector<SDL_Event> motion;
        int n;
        while ((n = SDL_PeepEvents(held, 64, SDL_GETEVENT, SDL_MOUSEMOTION, SDL_MOUSEMOTION)) > 0)
            motion.insert(motion.end(), held, held + n);
        SDL_SetRelativeMouseMode(relative ? SDL_TRUE : SDL_FALSE);
        if (!motion.empty())
            SDL_PeepEvents(motion.data(), static_cast<int>(motion.size()), SDL_ADDEVENT, 0, 0);
    }
    SDL_Event ev;
    while (SDL_PollEvent(&ev)) {
        switch (ev.type) {
        case SDL_QUIT: hostPostMessage(hostMainWindow(), WM_CLOSE, 0, 0); break;
        case SDL_WINDOWEVENT: handleWindowEvent(ev.window); break;
        case SDL_KEYDOWN:
        case SDL_KEYUP: handleKey(ev.key); break;
        case SDL_TEXTINPUT: handleText(ev.text.text); break;
        case SDL_CONTROLLERDEVICEADDED: openPad(ev.cdevice.which); break;
        case SDL_CONTROLLERDEVICEREMOVED: closePad(ev.cdevice.which); break;
        case SDL_MOUSEMOTION: inputMouseMotion(ev.motion.xrel, ev.motion.yrel, 0); break;
        case SDL_MOUSEWHEEL: {
            i32 notches = ev.wheel.direction == SDL_MOUSEWHEEL_FLIPPED ? -ev.wheel.y : ev.wheel.y;
            if (notches) inputMouseMotion(0, 0, notches * WHEEL_DELTA);
            break;
        }
        case SDL_MOUSEBUTTONDOWN:
        case SDL_MOUSEBUTTONUP: {
            i32 button = -1;
            switch (ev.button.button) {
            case SDL_BUTTON_LEFT: button = 0; break;
            case SDL_BUTTON_RIGHT: button = 1; break;
            case SDL_BUTTON_MIDDLE: button = 2; break;
            case SDL_BUTTON_X1: button = 3; break;
            default: break;
            }
            if (button >= 0) inputMouseButton(static_cast<u32>(button), ev.type == SDL_MOUSEBUTTONDOWN);
            break;
        }
        default: break;
        }
    }
    readPad();
}

// ---- Adapter -----------------------------------------------------------------------

struct ModeList {
    GfxDisplayMode modes[256];
    u32 count = 0;
    bool has(u32 w, u32 h, u32 hz) const {
        for (u32 i = 0; i < count; ++i)
            if (modes[i].width == w && modes[i].height == h && modes[i].refreshRate == hz) return true;
        return false;
    }
    void add(u32 w, u32 h, u32 hz) {
        if (w == 0 || h == 0 || count == 256 || has(w, h, hz)) return;
        modes[count++] = {w, h, hz, GFXFMT_X8R8G8B8};
    }
};

u32 sdlRefresh(i32 hz) { return hz > 0 ? static_cast<u32>(hz) : 60; }

void copyText(char* out, u32 size, const char* text) {
    std::snprintf(out, size, "%s", text ? text : "");
}

const char* glText(GLenum name) {
    const GLubyte* s = glGetString(name);
    return s ? reinterpret_cast<const char*>(s) : "unknown";
}

// Fills what only the context can tell; the rest is what a GL 3.3 core device does.
void sdlFillCaps(GfxCaps* caps, GfxAdapterIdentifier* id, bool haveGl) {
    *caps = {};
    caps->deviceType = GFX_DEVTYPE_HAL;
    caps->adapterOrdinal = 0;
    caps->caps2 = GFXCAPS2_FULLSCREENGAMMA;  // a ramp is kept and applied where possible
    caps->presentationIntervals = 0x80000000u | 1u;  // immediate and one
    // Every size works, but the game must not take the power-of-two depth-buffer path.
    caps->textureCaps = GFXPTEXTURECAPS_NONPOW2CONDITIONAL;
    GLint maxTex = 2048;
    if (haveGl) glGetIntegerv(GL_MAX_TEXTURE_SIZE, &maxTex);
    caps->maxTextureWidth = caps->maxTextureHeight = static_cast<u32>(maxTex);
    caps->maxTextureAspectRatio = static_cast<u32>(maxTex);
    caps->maxAnisotropy = 16;
    caps->maxTextureBlendStages = 8;
    caps->maxSimultaneousTextures = 8;
    caps->maxActiveLights = 8;
    caps->maxUserClipPlanes = 6;
    caps->maxVertexBlendMatrices = 4;
    caps->maxVertexBlendMatrixIndex = 255;  // skinning runs in shaders, indexed by constants
    caps->maxPointSize = 64.0f;
    caps->maxPrimitiveCount = 0xFFFFF;
    caps->maxVertexIndex = 0xFFFFFF;
    caps->maxStreams = 16;
    caps->maxStreamStride = 255;
    caps->vertexShaderVersion = 0xFFFE0000u | gfxShaderVersion(2, 0);
    caps->maxVertexShaderConst = 256;
    caps->pixelShaderVersion = 0xFFFF0000u | gfxShaderVersion(2, 0);
    caps->numSimultaneousRTs = 1;

    *id = {};
    if (haveGl) {
        std::snprintf(id->driver, sizeof id->driver, "OpenGL %s", glText(GL_VERSION));
        std::snprintf(id->description, sizeof id->description, "%s %s", glText(GL_VENDOR),
                      glText(GL_RENDERER));
    } else {
        copyText(id->driver, sizeof id->driver, "OpenGL unavailable");
        copyText(id->description, sizeof id->description, "no OpenGL context");
    }
    copyText(id->deviceName, sizeof id->deviceName, "display0");
}

void SdlBackend::describeAdapter(GfxSystem* system) {
    static ModeList list;  // 4 KiB: kept off the stack
    list.count = 0;
    GfxDisplayMode desktop = {640, 480, 60, GFXFMT_X8R8G8B8};
    bool up = startSdl();
    if (up) {
        i32 n = SDL_GetNumDisplayModes(0);
        for (i32 i = 0; i < n; ++i) {
            SDL_DisplayMode m;
            if (SDL_GetDisplayMode(0, i, &m) == 0 && m.w > 0 && m.h > 0)
                list.add(static_cast<u32>(m.w), static_cast<u32>(m.h), sdlRefresh(m.refresh_rate));
        }
        SDL_DisplayMode d;
        if (SDL_GetDesktopDisplayMode(0, &d) == 0 && d.w > 0 && d.h > 0) {
            desktop.width = static_cast<u32>(d.w);
            desktop.height = static_cast<u32>(d.h);
            desktop.refreshRate = sdlRefresh(d.refresh_rate);
            list.add(desktop.width, desktop.height, desktop.refreshRate);
        }
    }
    // The game lists only these sizes at 60 to 85 Hz. Each one the display does not
    // offer at such a rate (a virtual screen offers just its own size) is added at
    // 60 Hz: any window size works here.
    static const u32 GAME_SIZES[5][2] = {{640, 480}, {800, 600}, {1024, 768}, {1280, 1024}, {1600, 1200}};
    for (const auto& s : GAME_SIZES) {
        bool offered = false;
        for (u32 i = 0; i < list.count; ++i)
            if (list.modes[i].width == s[0] && list.modes[i].height == s[1] && list.modes[i].refreshRate >= 60 &&
                list.modes[i].refreshRate <= 85)
                offered = true;
        if (!offered) list.add(s[0], s[1], 60);
    }
    system->setModes(list.modes, list.count);
    system->setDesktopMode(desktop);

    GfxCaps caps;
    GfxAdapterIdentifier id;
    bool haveGl = false;
    SDL_Window* probe = nullptr;
    SDL_GLContext probeGl = nullptr;
    if (up && window_) {
        haveGl = makeContext();
    } else if (up) {
        // No window yet: a hidden one gives a context to ask.
        sdlSetGlAttributes();
        probe = SDL_CreateWindow("", 0, 0, 1, 1, SDL_WINDOW_OPENGL | SDL_WINDOW_HIDDEN);
        if (probe) probeGl = SDL_GL_CreateContext(probe);
        haveGl = probeGl && SDL_GL_MakeCurrent(probe, probeGl) == 0;
    }
    sdlFillCaps(&caps, &id, haveGl);
    if (probeGl) {
        SDL_GL_MakeCurrent(probe, nullptr);
        SDL_GL_DeleteContext(probeGl);
    }
    if (probe) SDL_DestroyWindow(probe);
    system->setCaps(caps);
    system->setIdentifier(id);
}

GfxOutput* SdlBackend::createOutput(const GfxPresentParameters& pp) {
    if (!startSdl()) return nullptr;
    if (!window_) {
        std::fprintf(stderr, "host(sdl): no window to draw into\n");
        return nullptr;
    }
    if (!makeContext()) return nullptr;
    u32 w = pp.backBufferWidth, h = pp.backBufferHeight;
    if (w == 0 || h == 0) {
        i32 ww, wh;
        SDL_GetWindowSize(window_, &ww, &wh);
        w = static_cast<u32>(ww > 0 ? ww : 640);
        h = static_cast<u32>(wh > 0 ? wh : 480);
    }
    setWindowMode(static_cast<i32>(w), static_cast<i32>(h), pp.windowed == 0);
    return sdlCreateGlOutput(w, h);
}

}  // namespace

HostBackend* hostSdlBackend() { return &g_backend; }
SDL_Window* sdlWindow() { return g_backend.window(); }
void sdlSizeWindow(i32 width, i32 height) { g_backend.sizeWindow(width, height); }
u32 sdlGlGeneration() { return g_backend.glGeneration(); }
