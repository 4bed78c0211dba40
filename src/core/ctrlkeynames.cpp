// Key names: the table of key, button and axis names, the key display texts in the
// keyboard layout and language, and the texts naming what is bound to a button or axis.
#include <cstdio>
#include <cstring>

#include "core/ctrl.h"
#include "core/ctrlhooks.h"
#include "core/ctrlkeyint.h"
#include "core/lang.h"
#include "host/input.h"

namespace {
// The scan code plays no part in the id: W has code 0x11 but stands in row 16, so its text is 6371
// + 16 = 6387.
constexpr u32 KEY_TEXT_BASE = 6371;  // key rows 0..121: this + row
constexpr u32 TEXT_OEM_102 = 6423;
constexpr u32 TEXT_MOUSE_SCROLL_UP = 6502, TEXT_MOUSE_SCROLL_DOWN = 6503;
constexpr u32 TEXT_MOUSE_BUTTON0 = 6493, TEXT_MOUSE_BUTTON1 = 6494, TEXT_MOUSE_BUTTON2 = 6495;
constexpr i32 TEXT_AXIS_STICK1 = 6518, TEXT_AXIS_STICK2 = 6519;
constexpr i32 TEXT_ACTION_NONE = 601, TEXT_ACTION_FIXED = 5224;
constexpr i32 ACTION_FIRST_AXIS = 48, ACTION_LAST_AXIS = 59;
// 86 is 0x56, the code of the OEM_102 row. Keys above it, such as DIVIDE (0xB5), take their text
// from the language file even when they produce a character.
constexpr u32 KEY_NUMPAD_MINUS = 74, KEY_LAST_CHARACTER = 86;

// __COUNTER__ grows by one at each K, and the first K in the table reads exactly COUNTER_BASE, so
// ESCAPE gets 6371 + 0. Inserting or moving a K row, or using __COUNTER__ anywhere between
// COUNTER_BASE and the last K, shifts the text ids of the rows that follow.
#define K(name, code) {name, code, KEY_TEXT_BASE + __COUNTER__ - COUNTER_BASE}
constexpr i32 COUNTER_BASE = __COUNTER__ + 1;
}  // namespace

// The sections must stay in the order keys, buttons, axes, because ctrlReadBindings and
// isKeyRowCode select them by row range alone. Names may share a code, as BACK and BACKSPACE or
// JOY_L and JOY_L2 do, and either one is then accepted in the configuration.
constexpr KeyNameRow ctrlKeyNames[CTRL_NAME_ROWS] = {
    K("ESCAPE", 0x01), K("1", 0x02), K("2", 0x03), K("3", 0x04), K("4", 0x05), K("5", 0x06),
    K("6", 0x07), K("7", 0x08), K("8", 0x09), K("9", 0x0A), K("0", 0x0B), K("MINUS", 0x0C),
    K("EQUALS", 0x0D), K("BACK", 0x0E), K("TAB", 0x0F), K("Q", 0x10), K("W", 0x11), K("E", 0x12),
    K("R", 0x13), K("T", 0x14), K("Y", 0x15), K("U", 0x16), K("I", 0x17), K("O", 0x18), K("P", 0x19),
    K("LBRACKET", 0x1A), K("RBRACKET", 0x1B), K("RETURN", 0x1C), K("LCONTROL", 0x1D), K("A", 0x1E),
    K("S", 0x1F), K("D", 0x20), K("F", 0x21), K("G", 0x22), K("H", 0x23), K("J", 0x24), K("K", 0x25),
    K("L", 0x26), K("SEMICOLON", 0x27), K("APOSTROPHE", 0x28), K("GRAVE", 0x29), K("LSHIFT", 0x2A),
    K("BACKSLASH", 0x2B), K("Z", 0x2C), K("X", 0x2D), K("C", 0x2E), K("V", 0x2F), K("B", 0x30),
    K("N", 0x31), K("M", 0x32), K("COMMA", 0x33), K("PERIOD", 0x34), K("SLASH", 0x35),
    K("RSHIFT", 0x36), K("MULTIPLY", 0x37), K("SPACE", 0x39), K("F1", 0x3B), K("F2", 0x3C),
    K("F3", 0x3D), K("F4", 0x3E), K("F5", 0x3F), K("F6", 0x40), K("F7", 0x41), K("F8", 0x42),
    K("F9", 0x43), K("F10", 0x44), K("NUMPAD7", 0x47), K("NUMPAD8", 0x48), K("NUMPAD9", 0x49),
    K("SUBTRACT", 0x4A), K("NUMPAD4", 0x4B), K("NUMPAD5", 0x4C), K("NUMPAD6", 0x4D), K("ADD", 0x4E),
    K("NUMPAD1", 0x4F), K("NUMPAD2", 0x50), K("NUMPAD3", 0x51), K("NUMPAD0", 0x52),
    K("DECIMAL", 0x53), K("F11", 0x57), K("F12", 0x58), K("F13", 0x64), K("F14", 0x65),
    K("F15", 0x66), K("KANA", 0x70), K("ABNT_C1", 0x73), K("ABNT_C2", 0x7E),
    K("NUMPADEQUALS", 0x8D), K("PREVTRACK", 0x90), K("AT", 0x91), K("COLON", 0x92),
    K("UNDERLINE", 0x93), K("KANJI", 0x94), K("AX", 0x96), K("NUMPADENTER", 0x9C),
    K("RCONTROL", 0x9D), K("NUMPADCOMMA", 0xB3), K("DIVIDE", 0xB5), K("HOME", 0xC7), K("UP", 0xC8),
    K("PRIOR", 0xC9), K("LEFT", 0xCB), K("RIGHT", 0xCD), K("END", 0xCF), K("DOWN", 0xD0),
    K("NEXT", 0xD1), K("INSERT", 0xD2), K("DELETE", 0xD3), K("BACKSPACE", 0x0E),
    K("NUMPADSTAR", 0x37), K("LALT", 0x38), K("NUMPADMINUS", 0x4A), K("NUMPADPLUS", 0x4E),
    K("NUMPADPERIOD", 0x53), K("NUMPADSLASH", 0xB5), K("RALT", 0xB8), K("UPARROW", 0xC8),
    K("PGUP", 0xC9), K("LEFTARROW", 0xCB), K("RIGHTARROW", 0xCD), K("DOWNARROW", 0xD0),
    K("PGDN", 0xD1),
    {"OEM_102", 0x56, TEXT_OEM_102},
    {"MOUSE_SCRLUP", KEY_MOUSE_SCROLL_UP, TEXT_MOUSE_SCROLL_UP},
    {"MOUSE_SCRLDWN", KEY_MOUSE_SCROLL_DOWN, TEXT_MOUSE_SCROLL_DOWN},
    {"MOUSE_BUT0", KEY_MOUSE_BUTTON0, TEXT_MOUSE_BUTTON0},
    {"MOUSE_BUT1", KEY_MOUSE_BUTTON1, TEXT_MOUSE_BUTTON1},
    {"MOUSE_BUT2", KEY_MOUSE_BUTTON2, TEXT_MOUSE_BUTTON2},
    // Buttons: bits 0..13, the four shoulder names, bits 16..31.
    {"JOY_LEFT1", 0x1, 0}, {"JOY_RIGHT1", 0x2, 0}, {"JOY_UP1", 0x4, 0}, {"JOY_DOWN1", 0x8, 0},
    {"JOY_LEFT2", 0x10, 0}, {"JOY_RIGHT2", 0x20, 0}, {"JOY_UP2", 0x40, 0}, {"JOY_DOWN2", 0x80, 0},
    {"JOY_BACK", 0x100, 0}, {"JOY_START", 0x200, 0}, {"JOY_L", 0x400, 0}, {"JOY_R", 0x800, 0},
    {"JOY_PRESS1", 0x1000, 0}, {"JOY_PRESS2", 0x2000, 0},
    {"JOY_L1", 0x8000, 0}, {"JOY_R1", 0x4000, 0}, {"JOY_L2", 0x400, 0}, {"JOY_R2", 0x800, 0},
    {"JOY_SCREENSHOT", 0x10000, 0}, {"JOY_ESCAPE", 0x20000, 0}, {"JOY_ENTER", 0x40000, 0},
    {"JOY_CURSOR_UP", 0x80000, 0}, {"JOY_CURSOR_DOWN", 0x100000, 0},
    {"JOY_CURSOR_LEFT", 0x200000, 0}, {"JOY_CURSOR_RIGHT", 0x400000, 0},
    {"JOY_GUN_0", 0x800000, 0}, {"JOY_GUN_1", 0x1000000, 0}, {"JOY_GUN_2", 0x2000000, 0},
    {"JOY_GUN_3", 0x4000000, 0}, {"JOY_GUN_4", 0x8000000, 0}, {"JOY_GUN_5", 0x10000000, 0},
    {"JOY_GUN_6", 0x20000000, 0}, {"JOY_GUN_7", 0x40000000, 0}, {"JOY_GUN_8", 0x80000000, 0},
    // Axes, numbered as the controller record's axes.
    {"JOYAXIS_X1", 1, 0}, {"JOYAXIS_Y1", 2, 0}, {"JOYAXIS_X2", 3, 0}, {"JOYAXIS_Y2", 4, 0},
};
#undef K
static_assert(ctrlKeyNames[0].textId == KEY_TEXT_BASE && ctrlKeyNames[121].textId == KEY_TEXT_BASE + 121);
static_assert(ctrlKeyNames[122].code == 0x56 && ctrlKeyNames[123].code == KEY_MOUSE_SCROLL_UP);
// CTRL_KEY_ROWS must land on the first button row, and the last row must be a real axis: a total
// set too high would leave zeroed rows at the end.
static_assert(ctrlKeyNames[CTRL_KEY_ROWS].code == JOY_LEFT1 && ctrlKeyNames[CTRL_NAME_ROWS - 1].code == 4);

namespace {

constexpr i32 KEY_NAME_BUFFERS = 8;

// A ring of result texts. A returned pointer keeps its text through seven further calls on the
// same ring; the eighth overwrites it.
struct NameBuffers {
    char text[KEY_NAME_BUFFERS][CTRL_KEY_TEXT_SIZE];
    i32 next;
};
NameBuffers s_buttonNames, s_axisNames;

// Texts from the language file can be long: each is cut to fit its buffer.
const char* slotNames(NameBuffers* b, const CtrlKeySlot* slots) {
    char* out = b->text[b->next];
    b->next = (b->next + 1) % KEY_NAME_BUFFERS;
    // A lone key is expected in slot 0, since slotsRemove moves the second key up when the first
    // goes. Null marks a free slot, so a bound key whose text is empty still shows as ''.
    if (slots[0].text && slots[1].text) std::snprintf(out, CTRL_KEY_TEXT_SIZE, "'%s','%s'", slots[0].text, slots[1].text);
    else if (slots[0].text) std::snprintf(out, CTRL_KEY_TEXT_SIZE, "'%s'", slots[0].text);
    else out[0] = '\0';
    return out;
}

const char* unknownNames(NameBuffers* b) {
    char* out = b->text[b->next];
    b->next = (b->next + 1) % KEY_NAME_BUFFERS;
    std::snprintf(out, CTRL_KEY_TEXT_SIZE, "?");
    return out;
}

}  // namespace

// The texts must be complete before any key is bound, because slotsAdd stores the text pointer in
// the slot. That is why both branches at the end bind after the loops have run.
void ctrlBuildKeyTexts() {
    std::memset(g_ctrlKey.keyDisplayText, 0, sizeof g_ctrlKey.keyDisplayText);
    for (i32 row = 0; row < CTRL_KEY_ROWS && ctrlKeyNames[row].code != KEY_MOUSE_SCROLL_UP; ++row) {
        u32 code = ctrlKeyNames[row].code;
        u32 ch = inputKeyCharacter(code);
        // Keys that yield no character, a control code or a space (32) get a name from the
        // language file instead. The numpad minus is excluded by code and so keeps its own name
        // too.
        if (ch > 32 && code != KEY_NUMPAD_MINUS && code <= KEY_LAST_CHARACTER) {
            // Only ASCII letters are raised: 'q' (113) becomes 'Q' (81), other characters stay as
            // they are.
            if (ch >= 'a' && ch <= 'z') ch -= 'a' - 'A';
            char* text = g_ctrlKey.keyCharPool[code];
            text[0] = static_cast<char>(ch);
            text[1] = '\0';
            g_ctrlKey.keyDisplayText[code] = text;
        } else {
            // When rows share a code the last one wins: for 0x0E, BACKSPACE (row 108, text 6479)
            // replaces BACK (row 13, text 6384).
            g_ctrlKey.keyDisplayText[code] = textGet(static_cast<i32>(ctrlKeyNames[row].textId));
        }
    }
    const u32 mouseTexts[] = {TEXT_MOUSE_SCROLL_UP, TEXT_MOUSE_SCROLL_DOWN, TEXT_MOUSE_BUTTON0, TEXT_MOUSE_BUTTON1,
                              TEXT_MOUSE_BUTTON2};
    // Relies on the five mouse codes being consecutive and in the order of mouseTexts.
    for (u32 i = 0; i < 5; ++i) g_ctrlKey.keyDisplayText[KEY_MOUSE_SCROLL_UP + i] = textGet(static_cast<i32>(mouseTexts[i]));
    // The first build takes the bindings from the configuration. Later builds keep the current
    // ones, which may have changed since, and bind them again only so that the slots pick up the
    // new texts.
    if (!g_ctrlKey.firstRead) {
        ctrlReadBindings();
        g_ctrlKey.firstRead = true;
    } else {
        ctrlRebindAll();
    }
}

// Also null for a code that has no row in the name table.
const char* ctrlKeyText(u32 key) { return key < CTRL_KEY_COUNT ? g_ctrlKey.keyDisplayText[key] : nullptr; }

// Only the lowest set bit counts, as in ctrlBindKeyToButton: 0x8000 reads slot pair 15. Zero has
// to leave first because __builtin_ctz(0) is undefined.
const char* ctrlButtonKeyNames(u32 mask) {
    if (!mask) return unknownNames(&s_buttonNames);
    return slotNames(&s_buttonNames, g_ctrlKey.buttonSlots[__builtin_ctz(mask)]);
}

const char* ctrlAxisKeyNames(i32 signedAxis) {
    if (signedAxis < -CTRL_BIND_MAX_AXIS || signedAxis > CTRL_BIND_MAX_AXIS) return unknownNames(&s_axisNames);
    // Must match axisSlotIndex in the binding code: axis 3 gives 6 and -3 gives 7. Axis 0 passes
    // the range check but can never be bound, so its text is empty.
    u32 index = 2u * static_cast<u32>(signedAxis < 0 ? -signedAxis : signedAxis) + (signedAxis < 0 ? 1u : 0u);
    return slotNames(&s_axisNames, g_ctrlKey.axisSlots[index]);
}

// The buffer must hold CTRL_KEY_TEXT_SIZE bytes. The copy outlives the ring's reuse, though the
// call still uses up one ring entry.
void ctrlCopyButtonKeyNames(u32 mask, char* buffer) {
    std::snprintf(buffer, CTRL_KEY_TEXT_SIZE, "%s", ctrlButtonKeyNames(mask));
}

const char* ctrlAxisBindingText(u32 code) {
    if (code == 1 || code == 2) return textGet(TEXT_AXIS_STICK1);
    if (code == 3 || code == 4) return textGet(TEXT_AXIS_STICK2);
    return g_textEmpty;
}

// Actions 0..47 map to a button mask and 48..59 to an axis number. A button action yields the
// names of its bound keys, an axis action just the text of its stick.
const char* ctrlActionBindingText(i32 action) {
    if (action == -1) return textGet(TEXT_ACTION_NONE);
    if (action == -2 || action == -3) return textGet(TEXT_ACTION_FIXED);
    u32 word = 0;
    if (action < 0 || action > ACTION_LAST_AXIS || !ctrlHookControlMapWord(action, &word)) return g_textEmpty;
    if (action >= ACTION_FIRST_AXIS) return ctrlAxisBindingText(word);
    return ctrlButtonKeyNames(word);
}
