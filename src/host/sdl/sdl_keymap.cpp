// Scancodes are positional (the key's place on a US keyboard), as the console key codes
// are, so one fixed table serves every keyboard layout.
#include "host/sdl/sdl_keymap.h"

#include <SDL_scancode.h>

namespace {

// Turns SDL scancodes into two kinds of key number, and UTF-8 text into code points. KEY_MAP has
// one row per handled key; KeyTables spreads the rows into two arrays indexed by scancode, and
// keyTables builds these once, on first use. sdlKeyCode and sdlVirtualKey check the range and read
// one array entry, so a lookup does not search the list. sdlDecodeUtf8 stands apart and uses none
// of these tables.
struct KeyMapEntry {
    SDL_Scancode scancode;
    u8 key;   // console key code (scan-code order; 0x80 and up for the extended keys)
    u8 vk;    // virtual key of the keyboard hooks
};

// Virtual keys that are not simply the key's letter or digit.
constexpr u8 VK_BACK = 0x08, VK_TAB = 0x09, VK_RETURN = 0x0D, VK_PAUSE = 0x13,
             VK_CAPITAL = 0x14, VK_ESCAPE = 0x1B, VK_SPACE = 0x20, VK_PRIOR = 0x21,
             VK_NEXT = 0x22, VK_END = 0x23, VK_HOME = 0x24, VK_LEFT = 0x25, VK_UP = 0x26,
             VK_RIGHT = 0x27, VK_DOWN = 0x28, VK_SNAPSHOT = 0x2C, VK_INSERT = 0x2D,
             VK_DELETE = 0x2E, VK_LWIN = 0x5B, VK_RWIN = 0x5C, VK_APPS = 0x5D,
             VK_NUMPAD0 = 0x60, VK_MULTIPLY = 0x6A, VK_ADD = 0x6B, VK_SUBTRACT = 0x6D,
             VK_DECIMAL = 0x6E, VK_DIVIDE = 0x6F, VK_F1 = 0x70, VK_NUMLOCK = 0x90,
             VK_SCROLL = 0x91, VK_LSHIFT = 0xA0, VK_RSHIFT = 0xA1, VK_LCONTROL = 0xA2,
             VK_RCONTROL = 0xA3, VK_LMENU = 0xA4, VK_RMENU = 0xA5, VK_SEMICOLON = 0xBA,
             VK_EQUALS = 0xBB, VK_COMMA = 0xBC, VK_MINUS = 0xBD, VK_PERIOD = 0xBE,
             VK_SLASH = 0xBF, VK_GRAVE = 0xC0, VK_LBRACKET = 0xDB, VK_BACKSLASH = 0xDC,
             VK_RBRACKET = 0xDD, VK_APOSTROPHE = 0xDE, VK_KANA = 0x15, VK_OEM_NEC_EQUAL = 0x92,
             VK_MEDIA_PREV_TRACK = 0xB1, VK_ABNT_C1 = 0xC1, VK_ABNT_C2 = 0xC2, VK_OEM_102 = 0xE2;

// Row order does not matter, since each row is placed by its scancode; a scancode listed twice
// would keep the later row. Different scancodes may share a value: both Return keys give
// VK_RETURN, while their console codes 0x1C and 0x9C tell them apart. Function keys count up from
// VK_F1, so F13 is 0x70 + 12 = 0x7C.
constexpr KeyMapEntry KEY_MAP[] = {
    {SDL_SCANCODE_ESCAPE, 0x01, VK_ESCAPE},
    {SDL_SCANCODE_1, 0x02, '1'}, {SDL_SCANCODE_2, 0x03, '2'}, {SDL_SCANCODE_3, 0x04, '3'},
    {SDL_SCANCODE_4, 0x05, '4'}, {SDL_SCANCODE_5, 0x06, '5'}, {SDL_SCANCODE_6, 0x07, '6'},
    {SDL_SCANCODE_7, 0x08, '7'}, {SDL_SCANCODE_8, 0x09, '8'}, {SDL_SCANCODE_9, 0x0A, '9'},
    {SDL_SCANCODE_0, 0x0B, '0'},
    {SDL_SCANCODE_MINUS, 0x0C, VK_MINUS}, {SDL_SCANCODE_EQUALS, 0x0D, VK_EQUALS},
    {SDL_SCANCODE_BACKSPACE, 0x0E, VK_BACK}, {SDL_SCANCODE_TAB, 0x0F, VK_TAB},
    {SDL_SCANCODE_Q, 0x10, 'Q'}, {SDL_SCANCODE_W, 0x11, 'W'}, {SDL_SCANCODE_E, 0x12, 'E'},
    {SDL_SCANCODE_R, 0x13, 'R'}, {SDL_SCANCODE_T, 0x14, 'T'}, {SDL_SCANCODE_Y, 0x15, 'Y'},
    {SDL_SCANCODE_U, 0x16, 'U'}, {SDL_SCANCODE_I, 0x17, 'I'}, {SDL_SCANCODE_O, 0x18, 'O'},
    {SDL_SCANCODE_P, 0x19, 'P'},
    {SDL_SCANCODE_LEFTBRACKET, 0x1A, VK_LBRACKET}, {SDL_SCANCODE_RIGHTBRACKET, 0x1B, VK_RBRACKET},
    {SDL_SCANCODE_RETURN, 0x1C, VK_RETURN}, {SDL_SCANCODE_LCTRL, 0x1D, VK_LCONTROL},
    {SDL_SCANCODE_A, 0x1E, 'A'}, {SDL_SCANCODE_S, 0x1F, 'S'}, {SDL_SCANCODE_D, 0x20, 'D'},
    {SDL_SCANCODE_F, 0x21, 'F'}, {SDL_SCANCODE_G, 0x22, 'G'}, {SDL_SCANCODE_H, 0x23, 'H'},
    {SDL_SCANCODE_J, 0x24, 'J'}, {SDL_SCANCODE_K, 0x25, 'K'}, {SDL_SCANCODE_L, 0x26, 'L'},
    {SDL_SCANCODE_SEMICOLON, 0x27, VK_SEMICOLON}, {SDL_SCANCODE_APOSTROPHE, 0x28, VK_APOSTROPHE},
    {SDL_SCANCODE_GRAVE, 0x29, VK_GRAVE}, {SDL_SCANCODE_LSHIFT, 0x2A, VK_LSHIFT},
    {SDL_SCANCODE_BACKSLASH, 0x2B, VK_BACKSLASH},
    // The key beside Return on ISO keyboards sits where the backslash key is.
    {SDL_SCANCODE_NONUSHASH, 0x2B, VK_BACKSLASH},
    {SDL_SCANCODE_Z, 0x2C, 'Z'}, {SDL_SCANCODE_X, 0x2D, 'X'}, {SDL_SCANCODE_C, 0x2E, 'C'},
    {SDL_SCANCODE_V, 0x2F, 'V'}, {SDL_SCANCODE_B, 0x30, 'B'}, {SDL_SCANCODE_N, 0x31, 'N'},
    {SDL_SCANCODE_M, 0x32, 'M'},
    {SDL_SCANCODE_COMMA, 0x33, VK_COMMA}, {SDL_SCANCODE_PERIOD, 0x34, VK_PERIOD},
    {SDL_SCANCODE_SLASH, 0x35, VK_SLASH}, {SDL_SCANCODE_RSHIFT, 0x36, VK_RSHIFT},
    {SDL_SCANCODE_KP_MULTIPLY, 0x37, VK_MULTIPLY}, {SDL_SCANCODE_LALT, 0x38, VK_LMENU},
    {SDL_SCANCODE_SPACE, 0x39, VK_SPACE}, {SDL_SCANCODE_CAPSLOCK, 0x3A, VK_CAPITAL},
    {SDL_SCANCODE_F1, 0x3B, VK_F1 + 0}, {SDL_SCANCODE_F2, 0x3C, VK_F1 + 1},
    {SDL_SCANCODE_F3, 0x3D, VK_F1 + 2}, {SDL_SCANCODE_F4, 0x3E, VK_F1 + 3},
    {SDL_SCANCODE_F5, 0x3F, VK_F1 + 4}, {SDL_SCANCODE_F6, 0x40, VK_F1 + 5},
    {SDL_SCANCODE_F7, 0x41, VK_F1 + 6}, {SDL_SCANCODE_F8, 0x42, VK_F1 + 7},
    {SDL_SCANCODE_F9, 0x43, VK_F1 + 8}, {SDL_SCANCODE_F10, 0x44, VK_F1 + 9},
    {SDL_SCANCODE_NUMLOCKCLEAR, 0x45, VK_NUMLOCK}, {SDL_SCANCODE_SCROLLLOCK, 0x46, VK_SCROLL},
    {SDL_SCANCODE_KP_7, 0x47, VK_NUMPAD0 + 7}, {SDL_SCANCODE_KP_8, 0x48, VK_NUMPAD0 + 8},
    {SDL_SCANCODE_KP_9, 0x49, VK_NUMPAD0 + 9}, {SDL_SCANCODE_KP_MINUS, 0x4A, VK_SUBTRACT},
    {SDL_SCANCODE_KP_4, 0x4B, VK_NUMPAD0 + 4}, {SDL_SCANCODE_KP_5, 0x4C, VK_NUMPAD0 + 5},
    {SDL_SCANCODE_KP_6, 0x4D, VK_NUMPAD0 + 6}, {SDL_SCANCODE_KP_PLUS, 0x4E, VK_ADD},
    {SDL_SCANCODE_KP_1, 0x4F, VK_NUMPAD0 + 1}, {SDL_SCANCODE_KP_2, 0x50, VK_NUMPAD0 + 2},
    {SDL_SCANCODE_KP_3, 0x51, VK_NUMPAD0 + 3}, {SDL_SCANCODE_KP_0, 0x52, VK_NUMPAD0 + 0},
    {SDL_SCANCODE_KP_PERIOD, 0x53, VK_DECIMAL},
    // The ISO key between left shift and Z.
    {SDL_SCANCODE_NONUSBACKSLASH, 0x56, VK_OEM_102},
    {SDL_SCANCODE_F11, 0x57, VK_F1 + 10}, {SDL_SCANCODE_F12, 0x58, VK_F1 + 11},
    {SDL_SCANCODE_F13, 0x64, VK_F1 + 12}, {SDL_SCANCODE_F14, 0x65, VK_F1 + 13},
    {SDL_SCANCODE_F15, 0x66, VK_F1 + 14},
    // Japanese and Brazilian keys: katakana/hiragana, the Ro (or ABNT slash) key and the
    // keypad's extra separator.
    {SDL_SCANCODE_INTERNATIONAL2, 0x70, VK_KANA}, {SDL_SCANCODE_INTERNATIONAL1, 0x73, VK_ABNT_C1},
    {SDL_SCANCODE_KP_COMMA, 0x7E, VK_ABNT_C2},
    {SDL_SCANCODE_KP_EQUALS, 0x8D, VK_OEM_NEC_EQUAL},
    {SDL_SCANCODE_AUDIOPREV, 0x90, VK_MEDIA_PREV_TRACK},
    {SDL_SCANCODE_KP_ENTER, 0x9C, VK_RETURN}, {SDL_SCANCODE_RCTRL, 0x9D, VK_RCONTROL},
    {SDL_SCANCODE_KP_DIVIDE, 0xB5, VK_DIVIDE}, {SDL_SCANCODE_PRINTSCREEN, 0xB7, VK_SNAPSHOT},
    {SDL_SCANCODE_RALT, 0xB8, VK_RMENU}, {SDL_SCANCODE_PAUSE, 0xC5, VK_PAUSE},
    {SDL_SCANCODE_HOME, 0xC7, VK_HOME}, {SDL_SCANCODE_UP, 0xC8, VK_UP},
    {SDL_SCANCODE_PAGEUP, 0xC9, VK_PRIOR}, {SDL_SCANCODE_LEFT, 0xCB, VK_LEFT},
    {SDL_SCANCODE_RIGHT, 0xCD, VK_RIGHT}, {SDL_SCANCODE_END, 0xCF, VK_END},
    {SDL_SCANCODE_DOWN, 0xD0, VK_DOWN}, {SDL_SCANCODE_PAGEDOWN, 0xD1, VK_NEXT},
    {SDL_SCANCODE_INSERT, 0xD2, VK_INSERT}, {SDL_SCANCODE_DELETE, 0xD3, VK_DELETE},
    {SDL_SCANCODE_LGUI, 0xDB, VK_LWIN}, {SDL_SCANCODE_RGUI, 0xDC, VK_RWIN},
    {SDL_SCANCODE_APPLICATION, 0xDD, VK_APPS},
};

// Both arrays start zeroed, so a key without a row in KEY_MAP reads as 0, the same answer the
// lookups give for a scancode out of range. A row must therefore not use 0 as a real code.
struct KeyTables {
    u8 key[SDL_NUM_SCANCODES] = {};
    u8 vk[SDL_NUM_SCANCODES] = {};
    KeyTables() {
        for (const KeyMapEntry& e : KEY_MAP) {
            key[e.scancode] = e.key;
            vk[e.scancode] = e.vk;
        }
    }
};

// The static is filled on the first call, and C++ makes other threads wait until that is done. The
// tables are constant afterwards, so lookups need no lock.
const KeyTables& keyTables() {
    static const KeyTables tables;
    return tables;
}

}  // namespace

// The scancode is signed and indexes the array directly, so both ends are checked;
// SDL_NUM_SCANCODES itself is already one past the last entry.
u8 sdlKeyCode(i32 scancode) {
    if (scancode < 0 || scancode >= SDL_NUM_SCANCODES) return 0;
    return keyTables().key[scancode];
}

// Works like sdlKeyCode on the other array. Left and right modifiers give separate values, such as
// 0xA0 and 0xA1 for the shift keys, rather than one common code.
u32 sdlVirtualKey(i32 scancode) {
    if (scancode < 0 || scancode >= SDL_NUM_SCANCODES) return 0;
    return keyTables().vk[scancode];
}

// The lead byte gives the length, the first bits and the smallest code allowed for that length;
// each continuation byte then adds six bits. E2 82 AC starts as 2, becomes 2 << 6 | 2 = 0x82, then
// 0x82 << 6 | 0x2C = 0x20AC. text must be non-null and end in a zero byte, and codes needs room
// for max entries.
u32 sdlDecodeUtf8(const char* text, u32* codes, u32 max) {
    const u8* p = reinterpret_cast<const u8*>(text);
    u32 n = 0;
    while (*p && n < max) {
        u32 lead = *p, len, code, least;
        if (lead < 0x80) { len = 1; code = lead; least = 0; }
        else if ((lead & 0xE0) == 0xC0) { len = 2; code = lead & 0x1F; least = 0x80; }
        else if ((lead & 0xF0) == 0xE0) { len = 3; code = lead & 0x0F; least = 0x800; }
        else if ((lead & 0xF8) == 0xF0) { len = 4; code = lead & 0x07; least = 0x10000; }
        else { ++p; continue; }
        u32 i = 1;
        for (; i < len; ++i) {
            if ((p[i] & 0xC0) != 0x80) break;  // also stops at the terminator
            code = code << 6 | (p[i] & 0x3F);
        }
        // A short count means a cut-off sequence; the other tests refuse overlong forms (C0 80
        // gives 0, below 0x80), values past the Unicode range and surrogates. Only the lead byte
        // is skipped, so a good character right after a broken one is still found: in E2 41 the
        // letter A survives.
        if (i < len || code < least || code > 0x10FFFF || (code >= 0xD800 && code <= 0xDFFF)) {
            ++p;
            continue;
        }
        codes[n++] = code;
        p += len;
    }
    // Text beyond max code points is dropped, and a result equal to max does not tell whether
    // there was more. No terminator is written to codes.
    return n;
}
