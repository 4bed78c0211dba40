// Keyboard and mouse devices of the host.
//
// Keys are numbered by the console key codes the game uses (KEY_* below, scan-code
// order: 0x01 escape, 0x1E 'A', 0xC8 up arrow, ...). The sdl backend maps SDL scancodes
// onto them; the null backend takes what tests inject.
#pragma once
#include "host/result.h"
#include "host/win.h"

constexpr u32 INPUT_VERSION = 0x0800;

// Acquiring a foreground device while the application is in the background.
constexpr HResult HR_INPUT_OTHERAPPHASPRIO = static_cast<HResult>(0x80070005u);

constexpr u32 INPUT_COOP_EXCLUSIVE    = 0x01;
constexpr u32 INPUT_COOP_NONEXCLUSIVE = 0x02;
constexpr u32 INPUT_COOP_FOREGROUND   = 0x04;
constexpr u32 INPUT_COOP_BACKGROUND   = 0x08;
constexpr u32 INPUT_COOP_NOWINKEY     = 0x10;

enum InputDeviceKind { INPUT_SYSKEYBOARD = 0, INPUT_SYSMOUSE = 1 };
enum InputDataFormat { INPUT_FORMAT_KEYBOARD = 0, INPUT_FORMAT_MOUSE = 1 };

struct InputMouseState {  // 16 bytes: relative motion since the last read, buttons 0x80 = down
    i32 x, y, z;
    u8 buttons[4];
};
static_assert(sizeof(InputMouseState) == 16);

class InputDevice {
public:
    explicit InputDevice(InputDeviceKind kind) : kind_(kind) {}
    HResult SetDataFormat(InputDataFormat format);
    HResult SetCooperativeLevel(HostWindow* window, u32 flags);
    // A foreground device cannot be acquired while the application is in the background.
    HResult Acquire();
    HResult Unacquire();
    // Keyboard: 256 bytes, 0x80 = down. Mouse: an InputMouseState; motion is consumed.
    // A key or button pressed since the device's last read reads as down once, even when it
    // was released before the read, so that a tap shorter than a frame is not lost.
    // A foreground device that lost the foreground answers HR_INPUT_INPUTLOST once, then
    // HR_INPUT_NOTACQUIRED until it is acquired again.
    HResult GetDeviceState(u32 size, void* data);
    u32 Release();
    InputDeviceKind kind() const { return kind_; }
    bool acquired() const { return acquired_; }
    u32 cooperativeLevel() const { return coop_; }
private:
    InputDeviceKind kind_;
    bool formatSet_ = false;
    bool acquired_ = false;
    u32 coop_ = 0;
    bool lost_ = false;
    friend void inputSetForeground(bool foreground);
};

constexpr u32 INPUT_MAX_DEVICES = 16;

class InputSystem {
public:
    // Fails with HR_INPUT_NOTFOUND for a mouse when none is present, HR_E_OUTOFMEMORY when
    // INPUT_MAX_DEVICES are open.
    HResult CreateDevice(InputDeviceKind kind, InputDevice** out);
    u32 Release();
};
HResult inputCreate(void* instance, u32 version, InputSystem** out);

// ---- What the backends (and tests) feed in -------------------------------------------
void inputKeyEvent(u8 key, bool down);
void inputMouseMotion(i32 dx, i32 dy, i32 wheel);
void inputMouseButton(u32 button, bool down);  // 0..3
void inputSetMousePresent(bool present);        // tests: a machine without a mouse
void inputReset();                              // all keys up, no motion, in the foreground
// The application goes to the background (false) or comes back (true). Going away releases
// every key and button and takes the foreground devices from their owners; they must be
// acquired again once the application is back.
void inputSetForeground(bool foreground);
bool inputForeground();
// True while an exclusive mouse is acquired in the foreground: the pointer belongs to the
// game (the sdl backend keeps it captured and hidden then).
bool inputMouseCaptured();

// The character a key gives on the keyboard layout, with the shift keys as they are now
// held; 0 for a key that gives none. The layout is a fixed US one: key codes are
// positions, and the game names keys by what a US keyboard prints on them.
u32 inputKeyCharacter(u32 key);

// Key codes the host layer itself needs (the full table is the game's).
constexpr u8 KEY_ESCAPE = 0x01, KEY_RETURN = 0x1C, KEY_LSHIFT = 0x2A, KEY_RSHIFT = 0x36,
             KEY_LMENU = 0x38, KEY_SPACE = 0x39, KEY_F4 = 0x3E, KEY_RMENU = 0xB8;

// ---- Game controller ----------------------------------------------------------------------
// The first connected game controller: its buttons and its sticks and triggers. The sdl
// backend reads it (and notices controllers plugged in and pulled out); the null backend
// holds what tests inject.
constexpr u32 INPUT_PAD_A = 0x1, INPUT_PAD_B = 0x2, INPUT_PAD_X = 0x4, INPUT_PAD_Y = 0x8;
constexpr u32 INPUT_PAD_BACK = 0x10, INPUT_PAD_START = 0x20, INPUT_PAD_LEFT_STICK = 0x40, INPUT_PAD_RIGHT_STICK = 0x80;
constexpr u32 INPUT_PAD_LEFT_SHOULDER = 0x100, INPUT_PAD_RIGHT_SHOULDER = 0x200;
constexpr u32 INPUT_PAD_UP = 0x400, INPUT_PAD_DOWN = 0x800, INPUT_PAD_LEFT = 0x1000, INPUT_PAD_RIGHT = 0x2000;
enum InputPadAxis {
    INPUT_PAD_LEFT_X, INPUT_PAD_LEFT_Y, INPUT_PAD_RIGHT_X, INPUT_PAD_RIGHT_Y,  // -1..1, x right, y up
    INPUT_PAD_TRIGGER_LEFT, INPUT_PAD_TRIGGER_RIGHT,                           // 0..1
    INPUT_PAD_AXES
};
constexpr f32 INPUT_PAD_RIGHT_DEAD_ZONE = 0.25f;

struct InputPadState {
    u32 connected;             // 0: no controller (everything else 0)
    u32 buttons;               // INPUT_PAD_*
    f32 axis[INPUT_PAD_AXES];
};

// The controller as the game reads it: the right stick comes through its dead zone (the game
// reads that stick without one, as it reads the mouse), values outside their range are held
// to it, and nothing is connected while the application is in the background.
void inputPadRead(InputPadState* out);
void inputPadSet(const InputPadState* state);  // null: none connected
