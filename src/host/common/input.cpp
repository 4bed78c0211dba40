// Keyboard and mouse devices over one input state that the backend (or a test) feeds.
#include <cstring>

#include "host/input.h"

namespace {

constexpr u32 KEY_COUNT = 256;
constexpr u8 INPUT_DOWN = 0x80;
constexpr u32 MOUSE_BUTTONS = 4;

// One state shared by all devices: the event functions write it and GetDeviceState reads it. Held
// keys, buttons and motion exist once, but presses are latched per slot, so one device's read does
// not use up a press another has yet to see.
struct InputState {
    u8 keys[KEY_COUNT];
    i32 dx, dy, dz;  // motion since the last read, gathered while a mouse is acquired
    u8 buttons[MOUSE_BUTTONS];
    bool mousePresent;
    bool foreground;
    u32 acquiredMice;
    InputDevice* devices[INPUT_MAX_DEVICES];  // every open device, for the loss of focus
    // Per device slot: the keys (keyboard) or buttons (mouse) pressed since its last read.
    u8 pressed[INPUT_MAX_DEVICES][KEY_COUNT];
};

InputState g_input = {{}, 0, 0, 0, {}, true, true, 0, {}, {}};

void inputDropMotion() { g_input.dx = g_input.dy = g_input.dz = 0; }

// Clears input only: devices stay registered and acquired, and the mouse count is kept.
void inputReleaseAll() {
    std::memset(g_input.keys, 0, sizeof g_input.keys);
    std::memset(g_input.buttons, 0, sizeof g_input.buttons);
    std::memset(g_input.pressed, 0, sizeof g_input.pressed);
    inputDropMotion();
}

u8* inputPressed(const InputDevice* device) {
    for (u32 i = 0; i < INPUT_MAX_DEVICES; ++i)
        if (g_input.devices[i] == device) return g_input.pressed[i];
    return nullptr;
}

// Latches a press for every acquired device of the kind until its next read.
void inputLatchPress(InputDeviceKind kind, u32 index) {
    // Without the latch, a key pressed and released between two reads would be missed.
    for (u32 i = 0; i < INPUT_MAX_DEVICES; ++i) {
        const InputDevice* d = g_input.devices[i];
        if (d && d->acquired() && d->kind() == kind) g_input.pressed[i][index] = INPUT_DOWN;
    }
}

// The held state with the presses latched since the last read; clears the latch.
void inputReadLatched(const InputDevice* device, const u8* held, u8* out, u32 count) {
    u8* latched = inputPressed(device);
    for (u32 i = 0; i < count; ++i) {
        // After a quick press and release, held is 0 and the latch 0x80, so this read gives 0x80
        // and the next gives 0.
        out[i] = held[i] | (latched ? latched[i] : 0);
        if (latched) latched[i] = 0;
    }
}

bool inputRegister(InputDevice* device) {
    for (u32 i = 0; i < INPUT_MAX_DEVICES; ++i) {
        if (!g_input.devices[i]) {
            g_input.devices[i] = device;
            // A slot is reused after Release, so presses latched for its former device must not
            // reach the new one.
            std::memset(g_input.pressed[i], 0, KEY_COUNT);
            return true;
        }
    }
    return false;
}

void inputUnregister(InputDevice* device) {
    for (InputDevice*& slot : g_input.devices)
        if (slot == device) slot = nullptr;
}

// Unshifted and shifted characters of key codes 0x00..0x58 on a US keyboard. The numeric
// keypad gives its navigation keys here (no character), except for its operators.
constexpr u32 LAYOUT_KEYS = 0x59;
// Indexed by key code: 0x02 is '1', 0x1E is 'a', and 0 means no character. The literal is split
// after \x1b because a hex escape would otherwise swallow the digits that follow.
const char LAYOUT_PLAIN[LAYOUT_KEYS + 1] =
    "\0\x1b" "1234567890-=" "\b\t" "qwertyuiop[]" "\r" "\0" "asdfghjkl;'`" "\0" "\\"
    "zxcvbnm,./" "\0" "*" "\0" " " "\0" "\0\0\0\0\0\0\0\0\0\0" "\0\0"
    "\0\0\0" "-" "\0\0\0" "+" "\0\0\0\0\0" "\0\0" "\\" "\0\0";
const char LAYOUT_SHIFT[LAYOUT_KEYS + 1] =
    "\0\x1b" "!@#$%^&*()_+" "\b\t" "QWERTYUIOP{}" "\r" "\0" "ASDFGHJKL:\"~" "\0" "|"
    "ZXCVBNM<>?" "\0" "*" "\0" " " "\0" "\0\0\0\0\0\0\0\0\0\0" "\0\0"
    "\0\0\0" "-" "\0\0\0" "+" "\0\0\0\0\0" "\0\0" "|" "\0\0";
static_assert(sizeof LAYOUT_PLAIN == LAYOUT_KEYS + 1 && sizeof LAYOUT_SHIFT == LAYOUT_KEYS + 1);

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
    // Presence is tested only here; a mouse device already open keeps working when the flag is
    // cleared.
    if (kind == INPUT_SYSMOUSE && !g_input.mousePresent) return HR_INPUT_NOTFOUND;
    InputDevice* device = new InputDevice(kind);
    // Events and the loss of focus find devices through the table, so one that gets no slot is
    // deleted and not handed out.
    if (!inputRegister(device)) {
        delete device;
        return HR_E_OUTOFMEMORY;
    }
    *out = device;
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
    // Equal means both flags of a pair or neither: exclusive with foreground passes, exclusive
    // alone fails.
    if (exclusive == shared || fore == back) return HR_E_INVALIDARG;  // exactly one of each pair
    coop_ = flags;
    return HR_OK;
}

HResult InputDevice::Acquire() {
    if (!formatSet_) return HR_E_INVALIDARG;
    // A repeated call leaves the latches and the mouse count untouched.
    if (acquired_) return HR_FALSE;
    if ((coop_ & INPUT_COOP_FOREGROUND) && !g_input.foreground) return HR_INPUT_OTHERAPPHASPRIO;
    acquired_ = true;
    lost_ = false;
    if (u8* latched = inputPressed(this)) std::memset(latched, 0, KEY_COUNT);  // only presses while held
    if (kind_ == INPUT_SYSMOUSE) {
        // Only the first mouse starts from zero; a second must not wipe motion the first has yet
        // to read.
        if (g_input.acquiredMice++ == 0) inputDropMotion();
    }
    return HR_OK;
}

HResult InputDevice::Unacquire() {
    // Keeps the unsigned mouse count balanced, as a second decrement would wrap it.
    if (!acquired_) return HR_FALSE;
    acquired_ = false;
    if (kind_ == INPUT_SYSMOUSE) {
        --g_input.acquiredMice;
        inputDropMotion();
    }
    return HR_OK;
}

HResult InputDevice::GetDeviceState(u32 size, void* data) {
    // A loss is reported once; later reads give HR_INPUT_NOTACQUIRED until Acquire succeeds.
    if (lost_) {
        lost_ = false;
        return HR_INPUT_INPUTLOST;
    }
    if (!acquired_) return HR_INPUT_NOTACQUIRED;
    if (!data) return HR_E_INVALIDARG;
    if (kind_ == INPUT_SYSKEYBOARD) {
        // Checked before the latches are read, so a refused call loses no press.
        if (size != KEY_COUNT) return HR_E_INVALIDARG;
        inputReadLatched(this, g_input.keys, static_cast<u8*>(data), KEY_COUNT);
        return HR_OK;
    }
    if (size != sizeof(InputMouseState)) return HR_E_INVALIDARG;
    InputMouseState s;
    s.x = g_input.dx;
    s.y = g_input.dy;
    s.z = g_input.dz;
    inputReadLatched(this, g_input.buttons, s.buttons, MOUSE_BUTTONS);
    std::memcpy(data, &s, sizeof s);
    // Motion is relative: moves of 5 and 3 read as 8, then as 0.
    inputDropMotion();
    return HR_OK;
}

u32 InputDevice::Release() {
    // Unacquire corrects the mouse count, and the slot is emptied before the delete so that no
    // event reaches a dead device.
    Unacquire();
    inputUnregister(this);
    delete this;
    return 0;
}

void inputKeyEvent(u8 key, bool down) {
    // Recorded even with no device acquired, so a key already held shows as down after Acquire. A
    // release leaves the latch alone.
    g_input.keys[key] = down ? INPUT_DOWN : 0;
    if (down) inputLatchPress(INPUT_SYSKEYBOARD, key);
}

void inputMouseMotion(i32 dx, i32 dy, i32 wheel) {
    if (g_input.acquiredMice == 0) return;  // nobody reads it: it is not kept
    g_input.dx += dx;
    g_input.dy += dy;
    g_input.dz += wheel;
}

void inputMouseButton(u32 button, bool down) {
    if (button >= MOUSE_BUTTONS) return;
    g_input.buttons[button] = down ? INPUT_DOWN : 0;
    if (down) inputLatchPress(INPUT_SYSMOUSE, button);
}

void inputSetMousePresent(bool present) { g_input.mousePresent = present; }

// Open devices and the mouse-present flag stay as they are.
void inputReset() {
    inputReleaseAll();
    inputPadSet(nullptr);
    g_input.foreground = true;
}

void inputSetForeground(bool foreground) {
    bool was = g_input.foreground;
    g_input.foreground = foreground;
    // Only the change from foreground to background goes on; a repeated false does nothing.
    if (foreground || !was) return;
    // Nothing is heard of the keys while away, so none may stay held.
    inputReleaseAll();
    for (InputDevice* d : g_input.devices) {
        // Background devices stay acquired across the change.
        if (!d || !d->acquired_ || !(d->coop_ & INPUT_COOP_FOREGROUND)) continue;
        d->Unacquire();
        d->lost_ = true;
    }
}

bool inputForeground() { return g_input.foreground; }

bool inputMouseCaptured() {
    // Needed because an exclusive background mouse is still acquired while away.
    if (!g_input.foreground) return false;
    for (InputDevice* d : g_input.devices) {
        if (d && d->kind() == INPUT_SYSMOUSE && d->acquired() && (d->cooperativeLevel() & INPUT_COOP_EXCLUSIVE))
            return true;
    }
    return false;
}

u32 inputKeyCharacter(u32 key) {
    if (key >= LAYOUT_KEYS) return 0;
    // Uses the held state, not the latches: 0x1E gives 'A' only while a shift key is down.
    bool shift = g_input.keys[KEY_LSHIFT] || g_input.keys[KEY_RSHIFT];
    return static_cast<u8>((shift ? LAYOUT_SHIFT : LAYOUT_PLAIN)[key]);
}

// ---- Game controller ----------------------------------------------------------------------

namespace {
InputPadState s_pad;

f32 clampAxis(f32 v, f32 lo) {
    if (!(v == v)) return 0.0f;  // NaN reads as centred
    return v < lo ? lo : (v > 1.0f ? 1.0f : v);
}
f32 deadZone(f32 v, f32 dz) {
    const f32 a = v < 0.0f ? -v : v;
    if (a <= dz) return 0.0f;
    // Rescales so that output rises from 0 at the zone's edge: with dz 0.2, 0.6 gives 0.5 and 1
    // still gives 1. dz must be below 1.
    const f32 k = (a - dz) / (1.0f - dz);
    return v < 0.0f ? -k : k;
}
}  // namespace

// A null or disconnected state resets everything, so no old button or axis lingers.
void inputPadSet(const InputPadState* state) { s_pad = state && state->connected ? *state : InputPadState{}; }

void inputPadRead(InputPadState* out) {
    if (!out) return;
    *out = InputPadState{};
    // While away the caller gets the default state, but s_pad is kept and shows again on return.
    if (!s_pad.connected || !g_input.foreground) return;
    out->connected = 1;
    out->buttons = s_pad.buttons;
    for (i32 i = 0; i < INPUT_PAD_AXES; ++i)
        out->axis[i] = clampAxis(s_pad.axis[i], i >= INPUT_PAD_TRIGGER_LEFT ? 0.0f : -1.0f);
    // Runs after the clamp, so the result stays within -1..1. The other axes get no dead zone
    // here.
    out->axis[INPUT_PAD_RIGHT_X] = deadZone(out->axis[INPUT_PAD_RIGHT_X], INPUT_PAD_RIGHT_DEAD_ZONE);
    out->axis[INPUT_PAD_RIGHT_Y] = deadZone(out->axis[INPUT_PAD_RIGHT_Y], INPUT_PAD_RIGHT_DEAD_ZONE);
}
