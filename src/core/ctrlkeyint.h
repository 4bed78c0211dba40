// The key bindings' state, shared by the module's binding and key-name files.
// Internal to the controller module.
#pragma once
#include "core/ctrl.h"

struct CtrlKeySlot {
    u32 key;
    const char* text;  // null: the slot is free
};

constexpr u32 CTRL_BUTTON_BITS = 32;
constexpr u32 CTRL_AXIS_SLOTS = 2 * (CTRL_BIND_MAX_AXIS + 1);  // 2 * |axis| + (1 when negative)

struct CtrlKeyState {
    u32 keyButton[CTRL_KEY_COUNT];
    i32 keyAxis[CTRL_KEY_COUNT];
    CtrlKeySlot buttonSlots[CTRL_BUTTON_BITS][2];
    CtrlKeySlot axisSlots[CTRL_AXIS_SLOTS][2];
    u32 keyList[CTRL_BIND_LIST_WORDS];   // pairs (key, button mask)
    u32 keyCount;                        // in words
    u32 axisList[CTRL_BIND_LIST_WORDS];  // pairs (key, signed axis)
    u32 axisCount;
    const char* keyDisplayText[CTRL_KEY_COUNT];
    char keyCharPool[CTRL_KEY_COUNT][2];  // one-character texts
    bool firstRead;
    bool capturing;
    u32 capturedKey;
};

extern CtrlKeyState g_ctrlKey;
