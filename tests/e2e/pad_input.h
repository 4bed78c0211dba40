// The game controller as the end-to-end tests hold it: connected, these buttons down and the
// left stick pushed (x right, y up), until the next call.
#pragma once
#include "host/input.h"

inline void padHold(u32 buttons, f32 leftX = 0.0f, f32 leftY = 0.0f) {
    InputPadState s = {};
    s.connected = 1;
    s.buttons = buttons;
    s.axis[INPUT_PAD_LEFT_X] = leftX;
    s.axis[INPUT_PAD_LEFT_Y] = leftY;
    inputPadSet(&s);
}
