// The platform end of the controller records: keyboard and mouse reads, record 0 built
// through the key bindings, key capture, and the bindings themselves.
#include <cstdlib>
#include <cstring>

#include "core/ctrl.h"
#include "core/ctrlhooks.h"
#include "core/ctrlkeyint.h"
#include "host/input.h"
#include "platform/win32_cfg.h"
#include "platform/win32_log.h"
#include "platform/win32_main.h"

u8 ctrlKeys[CTRL_KEY_COUNT];
u8 ctrlKeysPrev[CTRL_KEY_COUNT];

CtrlKeyState g_ctrlKey;

namespace {

InputMouseState s_mouse;  // the last read; cleared when it failed
InputPadState s_pad;      // the game controller at the last read

// Fixed keys that drive the menus whatever the bindings say.
struct FixedKey {
    u32 key;
    u32 mask;
};
constexpr FixedKey FIXED_KEYS[] = {
    {200, JOY_CURSOR_UP}, {208, JOY_CURSOR_DOWN}, {203, JOY_CURSOR_LEFT}, {205, JOY_CURSOR_RIGHT},
    {1, JOY_ESCAPE},      {28, JOY_ENTER},        {15, JOY_START},
};

constexpr u32 KEY_ESCAPE_CODE = 1, KEY_TAB_CODE = 15;

u32 lowestBit(u32 mask) { return static_cast<u32>(__builtin_ctz(mask)); }

u32 absMask(u32 mask) {
    i32 m = static_cast<i32>(mask);
    return m < 0 ? static_cast<u32>(-static_cast<i64>(m)) : mask;
}

u32 axisSlotIndex(i32 axis) { return 2u * static_cast<u32>(axis < 0 ? -axis : axis) + (axis < 0 ? 1u : 0u); }

bool axisValid(i32 axis) { return axis != 0 && axis >= -CTRL_BIND_MAX_AXIS && axis <= CTRL_BIND_MAX_AXIS; }

bool isKeyRowCode(u32 code) {
    for (i32 i = 0; i < CTRL_KEY_ROWS; ++i)
        if (ctrlKeyNames[i].code == code) return true;
    return false;
}

// Takes the key out of a slot pair: a key in the first slot lets the second move up.
void slotsRemove(CtrlKeySlot* slots, u32 key) {
    while (slots[0].text && slots[0].key == key) {
        slots[0] = slots[1];
        slots[1] = CtrlKeySlot{};
    }
    if (slots[1].text && slots[1].key == key) slots[1] = CtrlKeySlot{};
}

// Drops every pair of the key; the last pair fills each gap.
void listRemove(u32* list, u32* countWords, u32 key) {
    u32 i = 0;
    while (i + 1 < *countWords) {
        if (list[i] == key) {
            *countWords -= 2;
            list[i] = list[*countWords];
            list[i + 1] = list[*countWords + 1];
        } else {
            i += 2;
        }
    }
}

void unbindButton(u32 key) {
    u32 m = g_ctrlKey.keyButton[key];
    g_ctrlKey.keyButton[key] = 0;
    if (!m) return;
    slotsRemove(g_ctrlKey.buttonSlots[lowestBit(m)], key);
    listRemove(g_ctrlKey.keyList, &g_ctrlKey.keyCount, key);
}

void unbindAxis(u32 key) {
    i32 a = g_ctrlKey.keyAxis[key];
    g_ctrlKey.keyAxis[key] = 0;
    if (!a) return;
    if (axisValid(a)) slotsRemove(g_ctrlKey.axisSlots[axisSlotIndex(a)], key);
    listRemove(g_ctrlKey.axisList, &g_ctrlKey.axisCount, key);
}

// Puts the key into a free slot of the pair, evicting the older key when both are taken.
// False when the list has no room for the new pair (nothing is changed then).
bool slotsAdd(CtrlKeySlot* slots, u32 key, const u32* listCount, void (*unbind)(u32)) {
    bool full = slots[0].text && slots[1].text;
    // An eviction frees a pair; without one the list must have room already.
    if (!full && *listCount >= CTRL_BIND_LIST_WORDS) return false;
    for (;;) {
        for (i32 i = 0; i < 2; ++i) {
            if (!slots[i].text) {
                if (*listCount >= CTRL_BIND_LIST_WORDS) return false;
                const char* text = g_ctrlKey.keyDisplayText[key];
                slots[i].key = key;
                slots[i].text = text ? text : "";
                return true;
            }
        }
        u32 older = slots[0].key;
        unbind(older);
        if (slots[0].text && slots[0].key == older) slotsRemove(slots, older);  // a stale slot
    }
}

void clearBindings() {
    std::memset(g_ctrlKey.keyButton, 0, sizeof g_ctrlKey.keyButton);
    std::memset(g_ctrlKey.keyAxis, 0, sizeof g_ctrlKey.keyAxis);
    std::memset(g_ctrlKey.buttonSlots, 0, sizeof g_ctrlKey.buttonSlots);
    std::memset(g_ctrlKey.axisSlots, 0, sizeof g_ctrlKey.axisSlots);
    std::memset(g_ctrlKey.keyList, 0, sizeof g_ctrlKey.keyList);
    std::memset(g_ctrlKey.axisList, 0, sizeof g_ctrlKey.axisList);
    g_ctrlKey.keyCount = g_ctrlKey.axisCount = 0;
}

// A list's count from the profile, in words; false (logged) when it passes the list's room.
bool profileCount(u32 count, const char* what) {
    if (count <= CTRL_BIND_LIST_WORDS) return true;
    logPrintf("ctrlLoadBindingsFromProfile: %s list of %u words refused (room for %u)\n", what, count,
              CTRL_BIND_LIST_WORDS);
    return false;
}

}  // namespace

void ctrlKeyInit() {
    std::memset(ctrlKeys, 0, sizeof ctrlKeys);
    std::memset(ctrlKeysPrev, 0, sizeof ctrlKeysPrev);
    s_mouse = InputMouseState{};
    g_ctrlKey = CtrlKeyState{};
}

// ---- Devices --------------------------------------------------------------------------------

void ctrlReadDevices() {
    inputPadRead(&s_pad);
    std::memcpy(ctrlKeysPrev, ctrlKeys, sizeof ctrlKeys);
    std::memset(ctrlKeys, 0, sizeof ctrlKeys);
    if (!g_keyboard || hrFailed(g_keyboard->GetDeviceState(sizeof ctrlKeys, ctrlKeys))) {
        std::memset(ctrlKeys, 0, sizeof ctrlKeys);
        // The mouse is not read this frame: its last movement must not count again.
        s_mouse = InputMouseState{};
        if (g_keyboard) g_keyboard->Acquire();
        return;
    }
    s_mouse = InputMouseState{};
    if (!g_mouse || hrFailed(g_mouse->GetDeviceState(sizeof s_mouse, &s_mouse))) {
        s_mouse = InputMouseState{};
        if (g_mouse) g_mouse->Acquire();
    } else {
        for (u32 b = 0; b < 3; ++b) ctrlKeys[KEY_MOUSE_BUTTON0 + b] = s_mouse.buttons[b] != 0 ? 1 : 0;
        i32 z = s_mouse.z;
        if (z > -CTRL_WHEEL_THRESHOLD && z < CTRL_WHEEL_THRESHOLD) {
            ctrlKeys[KEY_MOUSE_SCROLL_UP] = ctrlKeys[KEY_MOUSE_SCROLL_DOWN] = 0;
        } else if (z < 0) {
            ctrlKeys[KEY_MOUSE_SCROLL_DOWN] = 1;
            ctrlKeys[KEY_MOUSE_SCROLL_UP] = 0;
        } else {
            ctrlKeys[KEY_MOUSE_SCROLL_UP] = 1;
            ctrlKeys[KEY_MOUSE_SCROLL_DOWN] = 0;
        }
    }
    if (g_ctrlKey.capturing && !g_ctrlKey.capturedKey) {
        for (u32 code = 0; code < CTRL_KEY_COUNT; ++code) {
            if (code == KEY_ESCAPE_CODE || code == KEY_TAB_CODE) continue;
            if (!ctrlKeys[code] || ctrlKeysPrev[code] || !isKeyRowCode(code)) continue;
            g_ctrlKey.capturedKey = code;
            break;
        }
    }
}

f32 ctrlMouseDivisor() {
    const u32* settings = ctrlHookProfileSettings();
    i32 sensitivity = settings ? static_cast<i32>(settings[CTRL_PROFILE_SENSITIVITY]) : 0;
    // A negative sensitivity would bring the divisor to 0 or turn the mouse around.
    if (sensitivity < 0) sensitivity = 0;
    return static_cast<f32>(sensitivity - 8) * 0.5f + 8.0f;
}

f32 ctrlMouseDeltaX() { return g_ctrlKey.capturing ? 0.0f : static_cast<f32>(s_mouse.x) / ctrlMouseDivisor(); }
f32 ctrlMouseDeltaY() { return g_ctrlKey.capturing ? 0.0f : static_cast<f32>(s_mouse.y) / ctrlMouseDivisor(); }
f32 ctrlMouseDeltaZ() { return g_ctrlKey.capturing ? 0.0f : static_cast<f32>(s_mouse.z) / ctrlMouseDivisor(); }

u32 ctrlMouseButton() { return !g_ctrlKey.capturing && s_mouse.buttons[0] ? JOY_ENTER : 0; }
u32 ctrlMouseButtonRaw() { return s_mouse.buttons[0]; }
u32 ctrlKeyboardPresent() { return 1; }

namespace {

// The game controller goes into record 0 with the keys: its buttons as the pad bits, its left
// stick on axes 1 and 2 where no key holds them, its right stick added to the mouse's 3 and 4.
void addPad(CtrlRecord* record) {
    if (!s_pad.connected) return;
    static constexpr struct {
        u32 pad, mask;
    } BUTTONS[] = {
        {INPUT_PAD_A, JOY_DOWN2}, {INPUT_PAD_B, JOY_RIGHT2}, {INPUT_PAD_X, JOY_LEFT2}, {INPUT_PAD_Y, JOY_UP2},
        {INPUT_PAD_LEFT_SHOULDER, JOY_L1}, {INPUT_PAD_RIGHT_SHOULDER, JOY_R1}, {INPUT_PAD_LEFT_STICK, JOY_PRESS1},
        {INPUT_PAD_RIGHT_STICK, JOY_PRESS2}, {INPUT_PAD_UP, JOY_UP1}, {INPUT_PAD_DOWN, JOY_DOWN1},
        {INPUT_PAD_LEFT, JOY_LEFT1}, {INPUT_PAD_RIGHT, JOY_RIGHT1}, {INPUT_PAD_BACK, JOY_BACK},
        {INPUT_PAD_START, JOY_START},
    };
    for (const auto& b : BUTTONS)
        if (s_pad.buttons & b.pad) record->held |= b.mask;
    if (s_pad.axis[INPUT_PAD_TRIGGER_LEFT] > 0.5f) record->held |= JOY_L;
    if (s_pad.axis[INPUT_PAD_TRIGGER_RIGHT] > 0.5f) record->held |= JOY_R;
    if (record->axis[1] == 0.0f) record->axis[1] = s_pad.axis[INPUT_PAD_LEFT_X];
    if (record->axis[2] == 0.0f) record->axis[2] = s_pad.axis[INPUT_PAD_LEFT_Y];
    record->axis[3] += s_pad.axis[INPUT_PAD_RIGHT_X];
    record->axis[4] += s_pad.axis[INPUT_PAD_RIGHT_Y];
}

}  // namespace

void ctrlBuildRecord(CtrlRecord* record, i32 index) {
    if (index != 0) {
        record->previousHeld = record->held = record->pressed = record->released = 0;
        for (f32& a : record->axis) a = 0.0f;
        record->active = 0;
        return;
    }
    record->active = 1;
    record->previousHeld = record->held;
    record->held = 0;
    for (const FixedKey& f : FIXED_KEYS)
        if (ctrlKeys[f.key]) record->held |= f.mask;
    for (u32 i = 0; i + 1 < g_ctrlKey.keyCount; i += 2)
        if (ctrlKeys[g_ctrlKey.keyList[i] & 0xFF]) record->held |= absMask(g_ctrlKey.keyList[i + 1]);
    for (f32& a : record->axis) a = 0.0f;
    for (u32 i = 0; i + 1 < g_ctrlKey.axisCount; i += 2) {
        if (!ctrlKeys[g_ctrlKey.axisList[i] & 0xFF]) continue;
        i32 n = static_cast<i32>(g_ctrlKey.axisList[i + 1]);
        record->axis[n < 0 ? -n : n] = n < 0 ? -1.0f : 1.0f;
    }
    // The mouse adds to the look keys bound to the second stick rather than replacing them, so
    // that those keys still turn the view while the mouse is still.
    f32 f = std::strtof(cfgGet("mouse_sense_factor", "0.1f"), nullptr);
    record->axis[3] += ctrlMouseDeltaX() * f;
    record->axis[4] -= ctrlMouseDeltaY() * f;
    addPad(record);
    if (g_ctrlKey.capturing) {
        record->pressed = record->released = 0;
        return;
    }
    record->pressed = record->held & ~record->previousHeld;
    record->released = record->previousHeld & ~record->held;
}

// ---- Key capture ------------------------------------------------------------------------------

void ctrlStartKeyCapture(u32 on) {
    g_ctrlKey.capturing = on != 0;
    g_ctrlKey.capturedKey = 0;
}

u32 ctrlIsCapturingKey() { return g_ctrlKey.capturing ? 1 : 0; }
u32 ctrlCapturedKey() { return g_ctrlKey.capturedKey; }

// ---- Bindings -----------------------------------------------------------------------------------

void ctrlBindKeyToButton(u32 key, u32 mask) {
    if (key >= CTRL_KEY_COUNT) {
        logPrintf("ctrlBindKeyToButton: key code %u refused\n", key);
        return;
    }
    ctrlHookSettingsChanged();
    unbindButton(key);
    unbindAxis(key);
    if (!mask) return;  // names no button: the key stays unbound
    if (!slotsAdd(g_ctrlKey.buttonSlots[lowestBit(mask)], key, &g_ctrlKey.keyCount, unbindButton)) {
        logPrintf("ctrlBindKeyToButton: no room for key %u (%u pairs bound)\n", key, CTRL_BIND_MAX_PAIRS);
        return;
    }
    g_ctrlKey.keyList[g_ctrlKey.keyCount++] = key;
    g_ctrlKey.keyList[g_ctrlKey.keyCount++] = mask;
    g_ctrlKey.keyButton[key] = mask;
}

void ctrlBindKeyToAxis(u32 key, i32 signedAxis) {
    if (key >= CTRL_KEY_COUNT || !axisValid(signedAxis)) {
        logPrintf("ctrlBindKeyToAxis: key code %u, axis %d refused\n", key, signedAxis);
        return;
    }
    ctrlHookSettingsChanged();
    unbindButton(key);
    unbindAxis(key);
    if (!slotsAdd(g_ctrlKey.axisSlots[axisSlotIndex(signedAxis)], key, &g_ctrlKey.axisCount, unbindAxis)) {
        logPrintf("ctrlBindKeyToAxis: no room for key %u (%u pairs bound)\n", key, CTRL_BIND_MAX_PAIRS);
        return;
    }
    g_ctrlKey.axisList[g_ctrlKey.axisCount++] = key;
    g_ctrlKey.axisList[g_ctrlKey.axisCount++] = static_cast<u32>(signedAxis);
    g_ctrlKey.keyAxis[key] = signedAxis;
}

u32 ctrlKeyButton(u32 key) { return key < CTRL_KEY_COUNT ? g_ctrlKey.keyButton[key] : 0; }
i32 ctrlKeyAxis(u32 key) { return key < CTRL_KEY_COUNT ? g_ctrlKey.keyAxis[key] : 0; }

void ctrlReadBindings() {
    clearBindings();
    for (i32 row = 0; row < CTRL_KEY_ROWS; ++row) {
        const KeyNameRow& k = ctrlKeyNames[row];
        i32 n = cfgCount(k.name);
        for (i32 v = 0; v < n; ++v) {
            const char* value = cfgGetNth(k.name, "", v);
            if (!value) continue;
            bool matched = false;
            for (i32 b = CTRL_KEY_ROWS; b < CTRL_KEY_ROWS + CTRL_BUTTON_ROWS && !matched; ++b) {
                if (std::strcmp(value, ctrlKeyNames[b].name) == 0) {
                    ctrlBindKeyToButton(k.code, ctrlKeyNames[b].code);
                    matched = true;
                }
            }
            if (matched) continue;
            i32 sign = 1;
            if (value[0] == '-') {
                sign = -1;
                ++value;
            }
            for (i32 a = CTRL_KEY_ROWS + CTRL_BUTTON_ROWS; a < CTRL_NAME_ROWS; ++a) {
                if (std::strcmp(value, ctrlKeyNames[a].name) == 0) {
                    ctrlBindKeyToAxis(k.code, sign * static_cast<i32>(ctrlKeyNames[a].code));
                    break;
                }
            }
        }
    }
}

void ctrlSaveBindingsToProfile() {
    u32* s = ctrlHookProfileSettings();
    if (!s) return;
    std::memcpy(s + CTRL_PROFILE_KEY_LIST, g_ctrlKey.keyList, sizeof g_ctrlKey.keyList);
    s[CTRL_PROFILE_KEY_COUNT] = g_ctrlKey.keyCount;
    std::memcpy(s + CTRL_PROFILE_AXIS_LIST, g_ctrlKey.axisList, sizeof g_ctrlKey.axisList);
    s[CTRL_PROFILE_AXIS_COUNT] = g_ctrlKey.axisCount;
}

void ctrlLoadBindingsFromProfile() {
    const u32* s = ctrlHookProfileSettings();
    clearBindings();
    if (!s) return;
    // A profile is read from disk: each pair is bound through the checks of the bind calls.
    u32 keyCount = s[CTRL_PROFILE_KEY_COUNT], axisCount = s[CTRL_PROFILE_AXIS_COUNT];
    u32 keys[CTRL_BIND_LIST_WORDS], axes[CTRL_BIND_LIST_WORDS];
    std::memcpy(keys, s + CTRL_PROFILE_KEY_LIST, sizeof keys);
    std::memcpy(axes, s + CTRL_PROFILE_AXIS_LIST, sizeof axes);
    if (profileCount(keyCount, "key"))
        for (u32 i = 0; i + 1 < keyCount; i += 2) ctrlBindKeyToButton(keys[i], keys[i + 1]);
    if (profileCount(axisCount, "axis"))
        for (u32 i = 0; i + 1 < axisCount; i += 2) ctrlBindKeyToAxis(axes[i], static_cast<i32>(axes[i + 1]));
}

void ctrlRebindAll() {
    u32 keys[CTRL_BIND_LIST_WORDS], axes[CTRL_BIND_LIST_WORDS];
    u32 keyCount = g_ctrlKey.keyCount, axisCount = g_ctrlKey.axisCount;
    std::memcpy(keys, g_ctrlKey.keyList, sizeof keys);
    std::memcpy(axes, g_ctrlKey.axisList, sizeof axes);
    clearBindings();
    for (u32 i = 0; i + 1 < keyCount; i += 2) ctrlBindKeyToButton(keys[i], keys[i + 1]);
    for (u32 i = 0; i + 1 < axisCount; i += 2) ctrlBindKeyToAxis(axes[i], static_cast<i32>(axes[i + 1]));
}
