// Controllers: the console-style controller records that all game code reads, demo
// playback into them, and their platform end: keyboard and mouse, key bindings, key names
// and key capture for the controls screens.
#pragma once
#include "core/types.h"

// ---- Controller records ------------------------------------------------------------------
constexpr i32 CTRL_RECORD_COUNT = 5;  // the first four are rebuilt every tick
constexpr i32 CTRL_PAD_COUNT = 4;     // logical controllers 0..3
constexpr i32 CTRL_AXIS_COUNT = 7;
constexpr f32 CTRL_DEAD_ZONE_DEFAULT = 0.25f;
constexpr i32 CTRL_RUMBLE_MAX = 127;

struct CtrlRecord {         // 60 bytes
    f32 deadZone;
    u32 active;             // 1 while a device or a demo drives the record
    u32 previousHeld;
    u32 held;
    u32 pressed;            // held & ~previousHeld
    u32 released;           // previousHeld & ~held
    f32 axis[CTRL_AXIS_COUNT];  // 1, 2 first stick x, y; 3, 4 second stick (the mouse); 0, 5, 6 unused here
    i32 rumble;             // 0..127
    u32 consumed;           // buttons some reader already used this tick
};
static_assert(sizeof(CtrlRecord) == 60);
static_assert(offsetof(CtrlRecord, axis) == 24 && offsetof(CtrlRecord, consumed) == 56);

extern CtrlRecord ctrlRecords[CTRL_RECORD_COUNT];
extern u32 ctrlPadMap[CTRL_PAD_COUNT];  // logical controller -> record index

// Button bits, named as key bindings name them.
constexpr u32 JOY_LEFT1 = 0x1, JOY_RIGHT1 = 0x2, JOY_UP1 = 0x4, JOY_DOWN1 = 0x8;
constexpr u32 JOY_LEFT2 = 0x10, JOY_RIGHT2 = 0x20, JOY_UP2 = 0x40, JOY_DOWN2 = 0x80;
constexpr u32 JOY_BACK = 0x100, JOY_START = 0x200, JOY_L = 0x400, JOY_R = 0x800;
constexpr u32 JOY_L2 = JOY_L, JOY_R2 = JOY_R;
constexpr u32 JOY_PRESS1 = 0x1000, JOY_PRESS2 = 0x2000, JOY_R1 = 0x4000, JOY_L1 = 0x8000;
constexpr u32 JOY_SCREENSHOT = 0x10000, JOY_ESCAPE = 0x20000, JOY_ENTER = 0x40000;
constexpr u32 JOY_CURSOR_UP = 0x80000, JOY_CURSOR_DOWN = 0x100000, JOY_CURSOR_LEFT = 0x200000,
              JOY_CURSOR_RIGHT = 0x400000;
constexpr u32 JOY_GUN_0 = 0x800000;  // JOY_GUN_n = JOY_GUN_0 << n, n = 0..8
constexpr u32 CTRL_CLEAR_MASK = 0xFFFF;  // what ctrlClear consumes: the pad buttons only

// All take a logical controller 0..3.
u32 ctrlButtonsHeld(i32 pad);      // held & ~consumed
u32 ctrlButtonsPressed(i32 pad);
u32 ctrlButtonsReleased(i32 pad);
void ctrlConsumeButtons(i32 pad, u32 mask);  // consumed |= mask; pressed &= ~mask
void ctrlClear(i32 pad);                     // consumes 0xFFFF, all axes 0
void ctrlClearAxis(i32 pad, i32 axis);
u32 ctrlAllConsumed(i32 pad);                // 1 when consumed == 0xFFFF
void ctrlSetDeadZone(i32 pad, f32 value);
f32 ctrlDeadZoneRescale(f32 value, f32 deadZone);
f32 ctrlAxis(i32 pad, i32 axis);             // axes 3 and 4 as stored, others through the dead zone
f32 ctrlAxisFiltered(i32 pad, i32 axis);     // any axis through the dead zone
u32 ctrlAxisPast(i32 pad, i32 axis, f32 direction);
i32 ctrlButtonAxis(i32 pad, u32 plusMask, u32 minusMask);
f32 ctrlAxisWithButtons(i32 pad, i32 axis, u32 plusMask, u32 minusMask);
// Stored only while the game is playing (state 5) and the profile's vibration option is on.
void ctrlSetRumble(i32 pad, i32 strength);
i32 ctrlGetRumble(i32 pad);
void ctrlMapPad(u32 logical, u32 record);
void ctrlSetPadMap(u32 r0, u32 r1, u32 r2, u32 r3);

void ctrlInit();    // once at start-up
void ctrlUpdate();  // once per game tick

// ---- Demo playback ---------------------------------------------------------------------
// A demo file: a 160-byte header whose first 148 bytes are the GameSetup to play (its first
// word, the player count, is the number of recorded controllers), then per frame one
// 26-byte record per recorded controller in logical order.
constexpr u32 CTRL_DEMO_HEADER_SIZE = 160;
constexpr u32 CTRL_DEMO_SETUP_SIZE = 148;
constexpr u32 CTRL_DEMO_RECORD_SIZE = 26;
constexpr u32 CTRL_DEMO_MAX_CONTROLLERS = 4;
constexpr i32 CTRL_DEMO_MAX_LEVEL = 100;  // demos play story levels, where playback runs
constexpr u32 CTRL_DEMO_ABORT_MASK = 0x3C0;  // held on controller 0: the player breaks in
constexpr const char* CTRL_DEMO_FILE_FORMAT = "host0:game/demos/paldemo%02d.raw";

#pragma pack(push, 1)
struct CtrlDemoRecord {     // 26 bytes, unaligned fields
    u8 frameStep;
    u8 gameTicks;
    u32 levelTicks;         // the game flow's level tick counter
    u32 stepTotal;
    u16 previousHeld;
    u16 held;
    u16 pressed;
    u16 released;
    u32 check;              // low word of the random generator's state when recorded
    u8 unused[4];
};
#pragma pack(pop)
static_assert(sizeof(CtrlDemoRecord) == 26);
static_assert(offsetof(CtrlDemoRecord, levelTicks) == 2 && offsetof(CtrlDemoRecord, previousHeld) == 10);
static_assert(offsetof(CtrlDemoRecord, check) == 18);

constexpr u32 CTRL_DEMO_NONE = 0, CTRL_DEMO_PLAYBACK = 1;

// True when `data` holds a demo that can be played: a whole header, a player count of
// 1..4 and a level the playback runs on. Logs what is wrong.
bool ctrlDemoCheck(const void* data, u32 length);
// Mode 1 starts playback of a file that ctrlDemoCheck accepts and whose player count is
// `count` (returns 1); anything else, and mode 0, stops playback (returns 0). The data
// stays the caller's and must live while the demo plays.
u32 ctrlDemoStart(u32 mode, u32 count, const void* data, u32 length);
u32 ctrlDemoMode();
bool ctrlDemoEnding();  // playback has ended (the level is being left)

// ---- Keyboard and mouse ------------------------------------------------------------------
constexpr u32 CTRL_KEY_COUNT = 256;
// Mouse entries folded into the key states.
constexpr u32 KEY_MOUSE_SCROLL_UP = 240, KEY_MOUSE_SCROLL_DOWN = 241, KEY_MOUSE_BUTTON0 = 242,
              KEY_MOUSE_BUTTON1 = 243, KEY_MOUSE_BUTTON2 = 244;
constexpr i32 CTRL_WHEEL_THRESHOLD = 6;    // wheel units for one scroll
constexpr u32 CTRL_PROFILE_VIBRATION = 8;  // settings words of the profile
constexpr u32 CTRL_PROFILE_SENSITIVITY = 9;

extern u8 ctrlKeys[CTRL_KEY_COUNT];      // non-zero = down, by key code
extern u8 ctrlKeysPrev[CTRL_KEY_COUNT];  // the read before

void ctrlReadDevices();
void ctrlBuildRecord(CtrlRecord* record, i32 index);
f32 ctrlMouseDivisor();  // (sensitivity - 8) * 0.5 + 8, with the sensitivity at least 0
f32 ctrlMouseDeltaX();   // last read's movement over the divisor; 0 while capturing
f32 ctrlMouseDeltaY();
f32 ctrlMouseDeltaZ();
u32 ctrlMouseButton();   // JOY_ENTER while mouse button 0 is down; 0 while capturing
u32 ctrlMouseButtonRaw();
u32 ctrlKeyboardPresent();

// ---- Key capture (rebinding on the controls screens) --------------------------------------
void ctrlStartKeyCapture(u32 on);
u32 ctrlIsCapturingKey();
u32 ctrlCapturedKey();  // 0 until a key was captured

// ---- Key bindings ------------------------------------------------------------------------
constexpr u32 CTRL_BIND_MAX_PAIRS = 50;                  // per list, as the profile keeps them
constexpr u32 CTRL_BIND_LIST_WORDS = 2 * CTRL_BIND_MAX_PAIRS;
constexpr i32 CTRL_BIND_MAX_AXIS = CTRL_AXIS_COUNT - 1;  // signed axes -6..-1, 1..6
// Profile settings block (415 words): where the two lists and their counts (in words) live.
constexpr u32 CTRL_PROFILE_SETTINGS_WORDS = 415;
constexpr u32 CTRL_PROFILE_KEY_LIST = 12, CTRL_PROFILE_KEY_COUNT = 212;
constexpr u32 CTRL_PROFILE_AXIS_LIST = 213, CTRL_PROFILE_AXIS_COUNT = 413;

// A key bound again loses its earlier binding; a button or axis direction keeps at most two
// keys, and a third evicts the older. Keys above 255, a mask of 0, axes outside the signed
// range and a full list are refused.
void ctrlBindKeyToButton(u32 key, u32 mask);
void ctrlBindKeyToAxis(u32 key, i32 signedAxis);
u32 ctrlKeyButton(u32 key);  // the mask bound to a key, 0 for none
i32 ctrlKeyAxis(u32 key);    // the signed axis bound to a key, 0 for none
void ctrlReadBindings();     // from "orvane.cfg": lines such as ESCAPE=JOY_START, W=-JOYAXIS_Y1
void ctrlSaveBindingsToProfile();
void ctrlLoadBindingsFromProfile();
void ctrlRebindAll();

// ---- Key names -----------------------------------------------------------------------------
struct KeyNameRow {
    const char* name;
    u32 code;
    u32 textId;
};
constexpr i32 CTRL_KEY_ROWS = 128;  // 123 keyboard keys, then 5 mouse entries
constexpr i32 CTRL_BUTTON_ROWS = 34;
constexpr i32 CTRL_AXIS_ROWS = 4;
constexpr i32 CTRL_NAME_ROWS = CTRL_KEY_ROWS + CTRL_BUTTON_ROWS + CTRL_AXIS_ROWS;
extern const KeyNameRow ctrlKeyNames[CTRL_NAME_ROWS];  // keys, then buttons, then axes

constexpr u32 CTRL_KEY_TEXT_SIZE = 64;  // each rotating key-names buffer

// Rebuilds the key display texts from the keyboard layout and the loaded string table;
// the first call reads the bindings from the configuration, later ones rebind.
void ctrlBuildKeyTexts();
const char* ctrlKeyText(u32 key);  // null when the key has none
const char* ctrlButtonKeyNames(u32 mask);
const char* ctrlAxisKeyNames(i32 signedAxis);
void ctrlCopyButtonKeyNames(u32 mask, char* buffer);  // buffer of CTRL_KEY_TEXT_SIZE bytes
const char* ctrlAxisBindingText(u32 code);
const char* ctrlActionBindingText(i32 action);

// ---- Consistency hook ------------------------------------------------------------------------
// Called where data and code disagree about a size; does nothing in a release build.
void ctrlDebugBreak();
