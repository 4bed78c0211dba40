// The text entry field: a name typed on the keyboard into a caller's buffer, shown in a
// one-line field with a blinking caret. The owner opens a record, updates and draws it each
// frame and reads accepted or cancelled.
#pragma once
#include "core/types.h"

constexpr i32 KEYBOARD_COUNT = 1;
constexpr i32 KEYBOARD_MODE_FIELD = 6;        // the plain text field, the only mode built
constexpr i32 KEYBOARD_WIDTH = 240;
constexpr i32 KEYBOARD_HEIGHT = 168;
constexpr i32 KEYBOARD_FIELD_HEIGHT = 148;    // the height once drawn as a plain field
constexpr i32 KEYBOARD_FONT = 24;
constexpr i32 SOUND_KEY_KEPT = 2883;
constexpr i32 SOUND_KEY_REFUSED = 2885;

struct KeyboardRecord {
    i32 x, y;                    // pixels from the viewport's top left; 0 at open: centred
    i32 width, height;
    i32 lineLimit;
    i32 lineWidth;               // pixels, font 24
    i32 cursor;                  // the text's length
    Ptr32<const char> keyPage;   // the key grid's pages: no grid is built
    u32 accepted, cancelled;
    i32 gridColumn, gridRow;
    i32 mode;
    Ptr32<char> text;            // the caller's zero-terminated buffer
    i32 charLimit;
    Ptr32<const char> prompt;
};
static_assert(sizeof(KeyboardRecord) == 64);

extern KeyboardRecord keyboardRecords[KEYBOARD_COUNT];

void keyboardOpen(i32 record, char* text, i32 charLimit, i32 lineLimit, i32 lineWidth, i32 x, i32 y, i32 mode);
void keyboardUpdate(i32 record);       // at most one typed character
void keyboardDraw(i32 record, i32 inputShown, i32 alpha);   // alpha 0..127
