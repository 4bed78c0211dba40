// Keyboard and mouse devices over one input state that the backend (or a test) feeds.
#include <cstring>

#include "host/input.h"

namespace {

constexpr u32 KEY_COUNT = 256;
constexpr u8 INPUT_DOWN = 0x80;
constexpr u32 MOUSE_BUTTONS = 4;

struct InputState {
    u8 keys[KEY_COUNT];
    i32 dx, dy, dz;  // motion since the last read, gathered while a mouse is acquired
    u8 buttons[MOUSE_BUTTONS];
    bool mousePresent;
    u32 acquiredMice;
};

InputState g_input = {{}, 0, 0, 0, {}, true, 0};

void inputDropMotion() { g_input.dx = g_input.dy = g_input.dz = 0; }

}  // namespace

HResult inputCreate(void*, u32 version, InputSystem** out) {
    if (!out) return HR_E_INVALIDARG;
    *out = nullptr;
    if (version != INPUT_VERSION) return HR_E_INVALIDARG;
    *out = new InputSystem();
    return HR_OK;
}

HResult InputSystem::CreateDevice(InputDeviceKind kind, InputDevice** out) {
    if (!out) return HR_E_INVALIDARG;
    *out = nullptr;
    if (kind != INPUT_SYSKEYBOARD && kind != INPUT_SYSMOUSE) return HR_E_INVALIDARG;
    if (kind == INPUT_SYSMOUSE && !g_input.mousePresent) return HR_INPUT_NOTFOUND;
    *out = new InputDevice(kind);
    return HR_OK;
}

u32 InputSystem::Release() {
    delete this;
    return 0;
}

HResult InputDevice::SetDataFormat(InputDataFormat format) {
    if (acquired_) return HR_E_FAIL;  // the format is fixed while acquired
    bool fits = (kind_ == INPUT_SYSKEYBOARD && format == INPUT_FORMAT_KEYBOARD) ||
                (kind_ == INPUT_SYSMOUSE && format == INPUT_FORMAT_MOUSE);
    if (!fits) return HR_E_INVALIDARG;
    formatSet_ = true;
    return HR_OK;
}

HResult InputDevice::SetCooperativeLevel(HostWindow*, u32 flags) {
    bool exclusive = flags & INPUT_COOP_EXCLUSIVE, shared = flags & INPUT_COOP_NONEXCLUSIVE;
    bool fore = flags & INPUT_COOP_FOREGROUND, back = flags & INPUT_COOP_BACKGROUND;
    if (exclusive == shared || fore == back) return HR_E_INVALIDARG;  // exactly one of each pair
    coop_ = flags;
    return HR_OK;
}

HResult InputDevice::Acquire() {
    if (!formatSet_) return HR_E_INVALIDARG;
    if (acquired_) return HR_FALSE;
    acquired_ = true;
    if (kind_ == INPUT_SYSMOUSE) {
        if (g_input.acquiredMice++ == 0) inputDropMotion();
    }
    return HR_OK;
}

HResult InputDevice::Unacquire() {
    if (!acquired_) return HR_FALSE;
    acquired_ = false;
    if (kind_ == INPUT_SYSMOUSE) {
        --g_input.acquiredMice;
        inputDropMotion();
    }
    return HR_OK;
}

HResult InputDevice::GetDeviceState(u32 size, void* data) {
    if (!acquired_) return HR_INPUT_NOTACQUIRED;
    if (!data) return HR_E_INVALIDARG;
    if (kind_ == INPUT_SYSKEYBOARD) {
        if (size != KEY_COUNT) return HR_E_INVALIDARG;
        std::memcpy(data, g_input.keys, KEY_COUNT);
        return HR_OK;
    }
    if (size != sizeof(InputMouseState)) return HR_E_INVALIDARG;
    InputMouseState s;
    s.x = g_input.dx;
    s.y = g_input.dy;
    s.z = g_input.dz;
    std::memcpy(s.buttons, g_input.buttons, MOUSE_BUTTONS);
    std::memcpy(data, &s, sizeof s);
    inputDropMotion();
    return HR_OK;
}

u32 InputDevice::Release() {
    Unacquire();
    delete this;
    return 0;
}

void inputKeyEvent(u8 key, bool down) { g_input.keys[key] = down ? INPUT_DOWN : 0; }

void inputMouseMotion(i32 dx, i32 dy, i32 wheel) {
    if (g_input.acquiredMice == 0) return;  // nobody reads it: it is not kept
    g_input.dx += dx;
    g_input.dy += dy;
    g_input.dz += wheel;
}

void inputMouseButton(u32 button, bool down) {
    if (button < MOUSE_BUTTONS) g_input.buttons[button] = down ? INPUT_DOWN : 0;
}

void inputSetMousePresent(bool present) { g_input.mousePresent = present; }

void inputReset() {
    std::memset(g_input.keys, 0, sizeof g_input.keys);
    std::memset(g_input.buttons, 0, sizeof g_input.buttons);
    inputDropMotion();
}
