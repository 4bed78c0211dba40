// The sdl backend's key tables and text decoding.
#include "core/ctrl.h"
#include "host/input.h"
#include "host/sdl/sdl_keymap.h"
#include "host/win.h"

#include <SDL_keyboard.h>
#include <gtest/gtest.h>

#include <vector>

namespace {

// Checks the functions that turn SDL scancodes into the game's key codes and virtual keys, and the
// decoder that turns UTF-8 text into code points. The key tables are tested from several sides:
// against a list of fixed values, by runs of neighbouring keys, by a sweep over all scancodes for
// duplicates and gaps, and against the game's own list of bindable keys. The decoder is given good
// and malformed text, and a limit on its output.
TEST(SdlKeyMap, MapsScancodesOntoKeyCodesAndVirtualKeys) {
    // The key code tells apart keys that share a virtual key: Return and the keypad's Enter both
    // give 0x0D, but Enter has key code 0x9C. Several keys of the navigation block lie 0x80 above
    // a keypad key, such as Home at 0xC7 and keypad 7 at 0x47.
    struct Case { SDL_Scancode scancode; u8 key; u32 vk; };
    const Case cases[] = {
        {SDL_SCANCODE_ESCAPE, KEY_ESCAPE, 0x1B},
        {SDL_SCANCODE_1, 0x02, '1'},
        {SDL_SCANCODE_0, 0x0B, '0'},
        {SDL_SCANCODE_MINUS, 0x0C, 0xBD},
        {SDL_SCANCODE_BACKSPACE, 0x0E, 0x08},
        {SDL_SCANCODE_TAB, 0x0F, 0x09},
        {SDL_SCANCODE_Q, 0x10, 'Q'},
        {SDL_SCANCODE_P, 0x19, 'P'},
        {SDL_SCANCODE_RETURN, KEY_RETURN, 0x0D},
        {SDL_SCANCODE_LCTRL, 0x1D, 0xA2},
        {SDL_SCANCODE_A, 0x1E, 'A'},
        {SDL_SCANCODE_L, 0x26, 'L'},
        {SDL_SCANCODE_GRAVE, 0x29, 0xC0},
        {SDL_SCANCODE_LSHIFT, 0x2A, 0xA0},
        {SDL_SCANCODE_Z, 0x2C, 'Z'},
        {SDL_SCANCODE_M, 0x32, 'M'},
        {SDL_SCANCODE_SLASH, 0x35, 0xBF},
        {SDL_SCANCODE_RSHIFT, 0x36, 0xA1},
        {SDL_SCANCODE_KP_MULTIPLY, 0x37, 0x6A},
        {SDL_SCANCODE_LALT, KEY_LMENU, 0xA4},
        {SDL_SCANCODE_SPACE, KEY_SPACE, 0x20},
        {SDL_SCANCODE_CAPSLOCK, 0x3A, 0x14},
        {SDL_SCANCODE_F1, 0x3B, 0x70},
        {SDL_SCANCODE_F4, KEY_F4, VK_F4},
        {SDL_SCANCODE_F10, 0x44, 0x79},
        {SDL_SCANCODE_NUMLOCKCLEAR, 0x45, 0x90},
        {SDL_SCANCODE_KP_7, 0x47, 0x67},
        {SDL_SCANCODE_KP_MINUS, 0x4A, 0x6D},
        {SDL_SCANCODE_KP_PLUS, 0x4E, 0x6B},
        {SDL_SCANCODE_KP_0, 0x52, 0x60},
        {SDL_SCANCODE_KP_PERIOD, 0x53, 0x6E},
        {SDL_SCANCODE_F11, 0x57, 0x7A},
        {SDL_SCANCODE_F12, 0x58, 0x7B},
        {SDL_SCANCODE_KP_ENTER, 0x9C, 0x0D},
        {SDL_SCANCODE_RCTRL, 0x9D, 0xA3},
        {SDL_SCANCODE_KP_DIVIDE, 0xB5, 0x6F},
        {SDL_SCANCODE_PRINTSCREEN, 0xB7, 0x2C},
        {SDL_SCANCODE_RALT, KEY_RMENU, 0xA5},
        {SDL_SCANCODE_PAUSE, 0xC5, 0x13},
        {SDL_SCANCODE_HOME, 0xC7, 0x24},
        {SDL_SCANCODE_UP, 0xC8, 0x26},
        {SDL_SCANCODE_PAGEUP, 0xC9, 0x21},
        {SDL_SCANCODE_LEFT, 0xCB, 0x25},
        {SDL_SCANCODE_RIGHT, 0xCD, 0x27},
        {SDL_SCANCODE_END, 0xCF, 0x23},
        {SDL_SCANCODE_DOWN, 0xD0, 0x28},
        {SDL_SCANCODE_PAGEDOWN, 0xD1, 0x22},
        {SDL_SCANCODE_INSERT, 0xD2, 0x2D},
        {SDL_SCANCODE_DELETE, 0xD3, 0x2E},
        {SDL_SCANCODE_LGUI, 0xDB, 0x5B},
        {SDL_SCANCODE_RGUI, 0xDC, 0x5C},
        {SDL_SCANCODE_APPLICATION, 0xDD, 0x5D},
        {SDL_SCANCODE_NONUSBACKSLASH, 0x56, 0xE2},
        {SDL_SCANCODE_F13, 0x64, 0x7C},
        {SDL_SCANCODE_F15, 0x66, 0x7E},
        {SDL_SCANCODE_INTERNATIONAL2, 0x70, 0x15},
        {SDL_SCANCODE_INTERNATIONAL1, 0x73, 0xC1},
        {SDL_SCANCODE_KP_COMMA, 0x7E, 0xC2},
        {SDL_SCANCODE_KP_EQUALS, 0x8D, 0x92},
        {SDL_SCANCODE_AUDIOPREV, 0x90, 0xB1},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(sdlKeyCode(c.scancode), c.key) << SDL_GetScancodeName(c.scancode);
        EXPECT_EQ(sdlVirtualKey(c.scancode), c.vk) << SDL_GetScancodeName(c.scancode);
    }
}

TEST(SdlKeyMap, LetterAndDigitRowsRunInScanCodeOrder) {
    // Key codes follow the place of a key on the board, so each row counts up from its start: Q is
    // 0x10, W 0x11 and P 0x19.
    const char* rows[] = {"QWERTYUIOP", "ASDFGHJKL", "ZXCVBNM"};
    const u8 starts[] = {0x10, 0x1E, 0x2C};
    for (int r = 0; r < 3; ++r) {
        for (int i = 0; rows[r][i]; ++i) {
            char letter = rows[r][i];
            // SDL numbers its letters alphabetically, so the scancode comes from the letter while
            // the expected key code comes from the place in the row. E is the fifth letter but
            // sits at index 2, giving 0x12.
            SDL_Scancode sc = static_cast<SDL_Scancode>(SDL_SCANCODE_A + (letter - 'A'));
            EXPECT_EQ(sdlKeyCode(sc), starts[r] + i) << letter;
            EXPECT_EQ(sdlVirtualKey(sc), static_cast<u32>(letter)) << letter;
        }
    }
    // Covers 1 to 9, with key codes 0x02 to 0x0A. The 0 key follows 9 on the board, but its
    // character does not follow '9', so it is left to the table above.
    for (int d = 1; d <= 9; ++d) {
        SDL_Scancode sc = static_cast<SDL_Scancode>(SDL_SCANCODE_1 + d - 1);
        EXPECT_EQ(sdlKeyCode(sc), 0x01 + d) << d;
        EXPECT_EQ(sdlVirtualKey(sc), static_cast<u32>('0' + d)) << d;
    }
    // Only F1 to F10 form a run, 0x3B to 0x44. F11 and F12 lie apart at 0x57 and 0x58.
    for (int f = 0; f < 10; ++f)
        EXPECT_EQ(sdlKeyCode(static_cast<SDL_Scancode>(SDL_SCANCODE_F1 + f)), 0x3B + f) << f;
}

TEST(SdlKeyMap, EachKeyCodeHasOneScancodeAndUnknownKeysGiveZero) {
    // Indexed by key code, with -1 for a code that no scancode has claimed yet.
    std::vector<int> owners(256, -1);
    for (int sc = 0; sc < SDL_NUM_SCANCODES; ++sc) {
        u8 key = sdlKeyCode(sc);
        if (!key) {
            // The two tables must agree on which keys exist: without a key code there is no
            // virtual key, and with one there must be a virtual key.
            EXPECT_EQ(sdlVirtualKey(sc), 0u) << SDL_GetScancodeName(static_cast<SDL_Scancode>(sc));
            continue;
        }
        EXPECT_NE(sdlVirtualKey(sc), 0u) << SDL_GetScancodeName(static_cast<SDL_Scancode>(sc));
        // The ISO key beside Return shares the backslash key's place.
        if (sc == SDL_SCANCODE_NONUSHASH) {
            // Leaves the loop before the ownership check, which would otherwise report 0x2B as
            // mapped twice.
            EXPECT_EQ(key, 0x2B);
            continue;
        }
        EXPECT_EQ(owners[key], -1) << "key code " << int(key) << " mapped twice";
        owners[key] = sc;
    }
    EXPECT_EQ(sdlKeyCode(SDL_SCANCODE_F16), 0);
    EXPECT_EQ(sdlKeyCode(SDL_SCANCODE_VOLUMEUP), 0);
    EXPECT_EQ(sdlKeyCode(SDL_SCANCODE_UNKNOWN), 0);
    // Values outside the table, on either side and at the count itself, must give zero as an
    // unmapped key does.
    EXPECT_EQ(sdlKeyCode(-1), 0);
    EXPECT_EQ(sdlKeyCode(SDL_NUM_SCANCODES), 0);
    EXPECT_EQ(sdlVirtualKey(100000), 0u);
}

// Every keyboard key the game can bind is reachable from some SDL key, but for the keys of
// keyboards SDL does not know (NEC PC-98 and the Japanese AX keyboard). No SDL key reaches
// the codes the game gives the mouse.
TEST(SdlKeyMap, ReachesEveryBindableKey) {
    std::vector<bool> reached(256, false);
    // Unmapped scancodes return 0 and so only mark entry 0.
    for (int sc = 0; sc < SDL_NUM_SCANCODES; ++sc) reached[sdlKeyCode(sc)] = true;
    const u32 unreachable[] = {0x91, 0x92, 0x93, 0x94, 0x96, 0xB3};  // AT COLON UNDERLINE KANJI AX NUMPADCOMMA
    for (i32 row = 0; row < CTRL_KEY_ROWS; ++row) {
        u32 code = ctrlKeyNames[row].code;
        if (code >= KEY_MOUSE_SCROLL_UP) {
            EXPECT_FALSE(reached[code]) << ctrlKeyNames[row].name;
            continue;
        }
        bool pc98 = false;
        for (u32 u : unreachable) pc98 |= u == code;
        // Tested in both directions: a listed code must stay unreachable, so adding a mapping for
        // one of them means taking it off the list as well.
        EXPECT_EQ(reached[code], !pc98) << ctrlKeyNames[row].name;
    }
}

TEST(SdlText, DecodesUtf8AndSkipsMalformedBytes) {
    // Malformed bytes vanish without a replacement character, and decoding picks up again at the
    // next valid one. As a worked case, E2 82 AC gives 0x2000 + 0x80 + 0x2C = 0x20AC.
    struct Case { const char* text; std::vector<u32> codes; };
    const Case cases[] = {
        {"aZ 1", {'a', 'Z', ' ', '1'}},
        {"\xC3\xA9t\xC3\xA9", {0xE9, 't', 0xE9}},
        {"\xE2\x82\xAC", {0x20AC}},
        {"\xF0\x9F\x98\x80!", {0x1F600, '!'}},
        {"\x80x", {'x'}},                 // stray continuation byte
        {"\xC0\xAFy", {'y'}},             // overlong form of '/'
        {"\xED\xA0\x80z", {'z'}},         // a surrogate half
        {"\xF4\x90\x80\x80", {}},         // above the last code point
        {"\xC3", {}},                     // cut off by the end
        {"\xE2\x82q", {'q'}},             // cut off by the next character
        {"\xFF\xFEw", {'w'}},
    };
    for (const Case& c : cases) {
        u32 codes[32];
        u32 n = sdlDecodeUtf8(c.text, codes, 32);
        // Only the first n entries were written by the decoder, so the comparison stops there. An
        // empty expected list requires n to be 0.
        EXPECT_EQ(std::vector<u32>(codes, codes + n), c.codes) << c.text;
    }
}

TEST(SdlText, StopsAtTheGivenCount) {
    // The array has one slot more than the count passed, so a decoder that ran on would leave 'c'
    // in the last one.
    u32 codes[3] = {0, 0, 0};
    EXPECT_EQ(sdlDecodeUtf8("abcdef", codes, 2), 2u);
    EXPECT_EQ(codes[1], u32('b'));
    EXPECT_EQ(codes[2], 0u);
}

}  // namespace
