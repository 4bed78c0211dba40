// Keyboard, mouse and key bindings: button words of each binding kind, the mouse divisor
// and wheel threshold, key capture, eviction of the older key, configuration and profile
// bindings.
#include "ctrltest.h"

#include <functional>
#include <string>

namespace {

// Adds nothing to the shared fixture; it gives the binding tests a suite name of their own.
class CtrlKeyTest : public CtrlFixture {};

TEST_F(CtrlKeyTest, ButtonWordsOfEachBindingKind) {
    // One row: bind sets up the binding, act injects the input, and held is the exact button word
    // expected after one tick.
    struct Case {
        const char* what;
        std::function<void()> bind;
        std::function<void()> act;
        u32 held;
    };
    // The first seven rows bind nothing, since those keys have fixed buttons, and a binding on
    // such a key is ORed with its fixed button instead of replacing it. A mask passed as -0x400
    // arrives as JOY_L alone. The row for mouse button 3 binds button 2, to show that an extra
    // button does not spill into its neighbour's entry.
    const Case cases[] = {
        {"cursor up", [] {}, [] { key(200, true); }, JOY_CURSOR_UP},
        {"cursor down", [] {}, [] { key(208, true); }, JOY_CURSOR_DOWN},
        {"cursor left", [] {}, [] { key(203, true); }, JOY_CURSOR_LEFT},
        {"cursor right", [] {}, [] { key(205, true); }, JOY_CURSOR_RIGHT},
        {"escape", [] {}, [] { key(1, true); }, JOY_ESCAPE},
        {"return", [] {}, [] { key(28, true); }, JOY_ENTER},
        {"tab", [] {}, [] { key(15, true); }, JOY_START},
        {"unbound key", [] {}, [] { key(0x2E, true); }, 0},
        {"key to button", [] { ctrlBindKeyToButton(0x11, JOY_UP1); }, [] { key(0x11, true); }, JOY_UP1},
        {"key to two buttons", [] { ctrlBindKeyToButton(0x39, JOY_L1 | JOY_R1); }, [] { key(0x39, true); },
         JOY_L1 | JOY_R1},
        {"key to a gun", [] { ctrlBindKeyToButton(0x02, JOY_GUN_0 << 8); }, [] { key(0x02, true); }, JOY_GUN_0 << 8},
        {"negative mask", [] { ctrlBindKeyToButton(0x12, static_cast<u32>(-0x400)); }, [] { key(0x12, true); },
         JOY_L},
        {"bound fixed key adds", [] { ctrlBindKeyToButton(1, JOY_START); }, [] { key(1, true); },
         JOY_START | JOY_ESCAPE},
        {"mouse button 0", [] { ctrlBindKeyToButton(KEY_MOUSE_BUTTON0, JOY_R1); }, [] { inputMouseButton(0, true); },
         JOY_R1},
        {"mouse button 2", [] { ctrlBindKeyToButton(KEY_MOUSE_BUTTON2, JOY_BACK); }, [] { inputMouseButton(2, true); },
         JOY_BACK},
        {"mouse button 3 has no entry", [] { ctrlBindKeyToButton(KEY_MOUSE_BUTTON2, JOY_BACK); },
         [] { inputMouseButton(3, true); }, 0},
        {"wheel up", [] { ctrlBindKeyToButton(KEY_MOUSE_SCROLL_UP, JOY_GUN_0); }, [] { inputMouseMotion(0, 0, 120); },
         JOY_GUN_0},
        {"wheel down", [] { ctrlBindKeyToButton(KEY_MOUSE_SCROLL_DOWN, JOY_GUN_0); },
         [] { inputMouseMotion(0, 0, -120); }, JOY_GUN_0},
        {"axis key gives no button", [] { ctrlBindKeyToAxis(0x1E, -1); }, [] { key(0x1E, true); }, 0},
    };
    for (const Case& c : cases) {
        // Bindings and held inputs from the row before would otherwise add their bits. Starting
        // with nothing held is also what makes the pressed word equal the held word below.
        ctrlInit();
        inputReset();
        c.bind();
        c.act();
        tick();
        EXPECT_EQ(ctrlButtonsHeld(0), c.held) << c.what;
        EXPECT_EQ(ctrlButtonsPressed(0), c.held) << c.what;
    }
}

// The size of the number picks the axis and its sign the direction. Axis 3 is a sum, not a choice:
// the held key gives 1 and the mouse adds 16 / 8 * 0.1 = 0.2, and the 1.2 is not cut to 1.
// Vertical motion changes sign on the way, so -8 becomes +0.1 on axis 4.
TEST_F(CtrlKeyTest, AxisBindingsAndTheMouseStick) {
    ctrlBindKeyToAxis(0x1E, -1);  // A: left
    ctrlBindKeyToAxis(0x20, 1);   // D: right
    ctrlBindKeyToAxis(0x11, -2);
    ctrlBindKeyToAxis(0x2E, 3);   // the mouse adds to it
    ctrlBindKeyToAxis(0x2F, 6);
    key(0x1E, true);
    key(0x11, true);
    key(0x2E, true);
    key(0x2F, true);
    inputMouseMotion(16, -8, 0);
    tick();
    EXPECT_FLOAT_EQ(record0().axis[1], -1.0f);
    EXPECT_FLOAT_EQ(record0().axis[2], -1.0f);
    EXPECT_FLOAT_EQ(record0().axis[6], 1.0f);
    // divisor 8, mouse_sense_factor 0.1; the mouse's y grows downwards; the held key's 1 stays.
    EXPECT_FLOAT_EQ(record0().axis[3], 1.2f);
    EXPECT_FLOAT_EQ(record0().axis[4], 0.1f);
    EXPECT_STREQ(cfgGet("mouse_sense_factor", "none"), "0.1f");  // the default is kept for the save
    key(0x1E, false);
    key(0x20, true);
    // The new factor is picked up by the next tick without another init: 16 / 8 * 0.5 = 1, plus
    // the key's 1, gives 2. Axis 2 stays at -1 because its key is still down, while axis 4 drops
    // to 0 because motion counts for a single tick.
    config({{"mouse_sense_factor", "0.5"}});
    inputMouseMotion(16, 0, 0);
    tick();
    EXPECT_FLOAT_EQ(record0().axis[1], 1.0f);
    EXPECT_FLOAT_EQ(record0().axis[2], -1.0f);
    EXPECT_FLOAT_EQ(record0().axis[3], 2.0f);
    EXPECT_FLOAT_EQ(record0().axis[4], 0.0f);
    // The key alone, with the mouse still.
    tick();
    EXPECT_FLOAT_EQ(record0().axis[3], 1.0f);
}

// The divisor is 4 plus half the sensitivity: 16 gives 12 and 100 gives 54. Without the lower
// limit, -8 would give a divisor of 0 and lower values would turn the mouse round.
TEST_F(CtrlKeyTest, MouseDivisorFollowsTheSensitivity) {
    struct Case { i32 sensitivity; f32 divisor; };
    const Case cases[] = {
        {8, 8.0f}, {16, 12.0f}, {1, 4.5f}, {0, 4.0f}, {100, 54.0f},
        {-8, 4.0f}, {-7, 4.0f}, {-1000, 4.0f},  // would be 0 or negative: held at sensitivity 0
    };
    for (const Case& c : cases) {
        // The settings are unsigned words, so a negative sensitivity is stored by its bit pattern
        // and has to be read back as signed.
        settings()[CTRL_PROFILE_SENSITIVITY] = static_cast<u32>(c.sensitivity);
        EXPECT_FLOAT_EQ(ctrlMouseDivisor(), c.divisor) << c.sensitivity;
        inputMouseMotion(24, -36, 12);
        tick();
        // The deltas are the raw counts over the divisor, with neither the sense factor nor the
        // change of sign that the stick axes get: at sensitivity 8, -36 reads as -4.5.
        EXPECT_FLOAT_EQ(ctrlMouseDeltaX(), 24.0f / c.divisor) << c.sensitivity;
        EXPECT_FLOAT_EQ(ctrlMouseDeltaY(), -36.0f / c.divisor) << c.sensitivity;
        EXPECT_FLOAT_EQ(ctrlMouseDeltaZ(), 12.0f / c.divisor) << c.sensitivity;
    }
}

// A movement of 5 in either direction is ignored and 6 counts as a turn. The rows run without a
// reset, so they also show that a wheel key lasts one tick: the 1 for up after z = 6 is gone again
// at z = -6.
TEST_F(CtrlKeyTest, WheelThreshold) {
    struct Case { i32 z; u8 up, down; };
    const Case cases[] = {
        {0, 0, 0}, {5, 0, 0}, {-5, 0, 0}, {6, 1, 0}, {-6, 0, 1}, {120, 1, 0}, {-240, 0, 1},
    };
    for (const Case& c : cases) {
        inputMouseMotion(0, 0, c.z);
        tick();
        EXPECT_EQ(ctrlKeys[KEY_MOUSE_SCROLL_UP], c.up) << c.z;
        EXPECT_EQ(ctrlKeys[KEY_MOUSE_SCROLL_DOWN], c.down) << c.z;
    }
}

// The left button also acts as enter. Starting a capture hides it from ctrlMouseButton at once,
// with no tick needed, so the click can be taken as a key; the raw word still shows it.
TEST_F(CtrlKeyTest, MouseButtonWords) {
    inputMouseButton(0, true);
    tick();
    EXPECT_EQ(ctrlMouseButton(), JOY_ENTER);
    EXPECT_EQ(ctrlMouseButtonRaw(), 0x80u);
    EXPECT_EQ(ctrlKeys[KEY_MOUSE_BUTTON0], 1);
    EXPECT_EQ(ctrlKeyboardPresent(), 1u);
    ctrlStartKeyCapture(1);
    EXPECT_EQ(ctrlMouseButton(), 0u);
    EXPECT_EQ(ctrlMouseButtonRaw(), 0x80u);
}

TEST_F(CtrlKeyTest, AMachineWithoutAMouseStillReadsTheKeyboard) {
    g_mouse->Release();
    // The pointer is cleared as well as released, so the update finds no device at all, unlike a
    // mouse that is present but fails its read.
    g_mouse = nullptr;
    ctrlBindKeyToButton(0x11, JOY_UP1);
    key(0x11, true);
    tick();
    EXPECT_EQ(ctrlButtonsHeld(0), JOY_UP1);
    EXPECT_EQ(record0().axis[3], 0.0f);
}

// A key is new if it was up when the capture began or has been seen up since. While capturing, the
// held word still follows the keys, but pressed, released and the mouse movement stay empty so
// that nothing in the game reacts.
TEST_F(CtrlKeyTest, CaptureTakesTheLowestNewKeyButNeverEscapeOrTab) {
    key(0x1E, true);  // held before the capture starts
    tick();
    ctrlStartKeyCapture(1);
    EXPECT_EQ(ctrlIsCapturingKey(), 1u);
    key(1, true);
    key(15, true);
    key(0x3A, true);  // caps lock names no key row
    inputMouseMotion(50, 50, 0);
    tick();
    EXPECT_EQ(ctrlCapturedKey(), 0u);
    EXPECT_EQ(ctrlMouseDeltaX(), 0.0f);
    EXPECT_EQ(record0().axis[3], 0.0f);
    EXPECT_EQ(record0().pressed, 0u);  // escape is held, yet nothing is pressed while capturing
    EXPECT_EQ(record0().held, JOY_ESCAPE | JOY_START);
    key(0x30, true);
    key(0x2C, true);
    tick();
    EXPECT_EQ(ctrlCapturedKey(), 0x2Cu);  // the lower of two new keys
    key(0x10, true);
    tick();
    EXPECT_EQ(ctrlCapturedKey(), 0x2Cu);  // the first capture stays
    // Escape really goes up here, yet no release is reported during a capture.
    key(1, false);
    tick();
    EXPECT_EQ(record0().released, 0u);

    // Starting again also forgets the captured key. The other keys still down from before are not
    // new either, so the result is 0.
    ctrlStartKeyCapture(1);  // again: A was never released, so it is not new
    tick();
    EXPECT_EQ(ctrlCapturedKey(), 0u);
    // The tick between release and press is needed: the capture has to see the key up once before
    // it counts as new.
    key(0x1E, false);
    tick();
    key(0x1E, true);
    tick();
    EXPECT_EQ(ctrlCapturedKey(), 0x1Eu);

    // Mouse buttons have key codes too, so they can be captured like keys.
    ctrlStartKeyCapture(1);
    inputMouseButton(1, true);
    tick();
    EXPECT_EQ(ctrlCapturedKey(), KEY_MOUSE_BUTTON1);
    ctrlStartKeyCapture(0);
    EXPECT_EQ(ctrlIsCapturingKey(), 0u);
    EXPECT_EQ(ctrlCapturedKey(), 0u);
}

// Each button has two key slots. A third key drops the first slot's key, moves the second key up
// and takes the second place, so 'Q','W' becomes 'W','E'.
TEST_F(CtrlKeyTest, AThirdKeyEvictsTheOlderAndKeepsTheSecond) {
    ctrlBuildKeyTexts();  // texts for the slots; no configuration bindings
    ctrlBindKeyToButton(0x10, JOY_R1);  // Q
    ctrlBindKeyToButton(0x11, JOY_R1);  // W
    EXPECT_STREQ(ctrlButtonKeyNames(JOY_R1), "'Q','W'");
    // The lowest bit of the mask decides just whose slots are used; the key itself still carries
    // both buttons, as ctrlKeyButton shows below.
    ctrlBindKeyToButton(0x12, JOY_R1 | JOY_L1);  // E: the lowest bit, JOY_R1, takes it
    EXPECT_STREQ(ctrlButtonKeyNames(JOY_R1), "'W','E'");
    EXPECT_EQ(ctrlKeyButton(0x10), 0u);
    EXPECT_EQ(ctrlKeyButton(0x11), JOY_R1);
    EXPECT_EQ(ctrlKeyButton(0x12), JOY_R1 | JOY_L1);
    key(0x10, true);
    tick();
    EXPECT_EQ(ctrlButtonsHeld(0), 0u);  // Q's pair left the list
    ctrlSaveBindingsToProfile();
    // The count is in words, two for each pair of key and mask: W and E remain.
    EXPECT_EQ(settings()[CTRL_PROFILE_KEY_COUNT], 4u);

    // Unbinding the first slot's key moves the second up.
    ctrlBindKeyToButton(0x11, JOY_BACK);
    EXPECT_STREQ(ctrlButtonKeyNames(JOY_R1), "'E'");
    EXPECT_STREQ(ctrlButtonKeyNames(JOY_BACK), "'W'");
    // A known button without keys gives an empty text, while a mask with no button in it gives a
    // question mark.
    EXPECT_STREQ(ctrlButtonKeyNames(JOY_UP1), "");
    EXPECT_STREQ(ctrlButtonKeyNames(0), "?");
}

// A key belongs either to a button or to an axis direction, so binding it to one removes its pair
// from the other list. The two directions of an axis have separate key slots.
TEST_F(CtrlKeyTest, RebindingAKeyFromAnAxisRemovesItsAxisPair) {
    ctrlBuildKeyTexts();
    ctrlBindKeyToAxis(0x1E, -1);
    ctrlBindKeyToAxis(0x20, -1);
    EXPECT_STREQ(ctrlAxisKeyNames(-1), "'A','D'");
    ctrlBindKeyToButton(0x1E, JOY_LEFT1);
    EXPECT_EQ(ctrlKeyAxis(0x1E), 0);
    EXPECT_STREQ(ctrlAxisKeyNames(-1), "'D'");
    ctrlSaveBindingsToProfile();
    EXPECT_EQ(settings()[CTRL_PROFILE_AXIS_COUNT], 2u);
    // The remaining pair has moved to the front of the list, so the removed one leaves no gap.
    EXPECT_EQ(settings()[CTRL_PROFILE_AXIS_LIST], 0x20u);
    EXPECT_EQ(static_cast<i32>(settings()[CTRL_PROFILE_AXIS_LIST + 1]), -1);
    key(0x1E, true);
    tick();
    EXPECT_EQ(record0().axis[1], 0.0f);
    EXPECT_EQ(ctrlButtonsHeld(0), JOY_LEFT1);
    // And back: the button pair goes.
    ctrlBindKeyToAxis(0x1E, 2);
    EXPECT_EQ(ctrlKeyButton(0x1E), 0u);
    EXPECT_STREQ(ctrlButtonKeyNames(JOY_LEFT1), "");
    EXPECT_STREQ(ctrlAxisKeyNames(2), "'A'");
    // A valid direction with no key gives an empty text; an axis number past 6 gives a question
    // mark.
    EXPECT_STREQ(ctrlAxisKeyNames(-2), "");
    EXPECT_STREQ(ctrlAxisKeyNames(7), "?");
}

// Key codes must be below 256 and axis numbers between 1 and 6 in size, with either sign. Axis 0
// cannot be bound, as it has no sign to tell its direction. A refused call leaves no pair behind,
// which the saved counts confirm.
TEST_F(CtrlKeyTest, BadBindingsAreRefused) {
    ctrlBindKeyToButton(256, JOY_UP1);
    ctrlBindKeyToButton(0xFFFFFFFFu, JOY_UP1);
    ctrlBindKeyToAxis(300, 1);
    ctrlBindKeyToAxis(0x10, 7);
    ctrlBindKeyToAxis(0x10, -7);
    ctrlBindKeyToAxis(0x10, 0);
    ctrlSaveBindingsToProfile();
    EXPECT_EQ(settings()[CTRL_PROFILE_KEY_COUNT], 0u);
    EXPECT_EQ(settings()[CTRL_PROFILE_AXIS_COUNT], 0u);
    // A mask of 0 only takes the key's binding away.
    ctrlBindKeyToButton(0x10, JOY_UP1);
    ctrlBindKeyToButton(0x10, 0);
    EXPECT_EQ(ctrlKeyButton(0x10), 0u);
    ctrlSaveBindingsToProfile();
    EXPECT_EQ(settings()[CTRL_PROFILE_KEY_COUNT], 0u);
}

TEST_F(CtrlKeyTest, AFullListRefusesTheNextPairButAnEvictionMakesRoom) {
    // 50 keys on 25 buttons, two each.
    u32 keys[51];
    // Codes 2 to 52, so that all 51 are different and a binding does not replace an earlier one.
    for (u32 i = 0; i < 51; ++i) keys[i] = 2 + i;
    // i / 2 gives each of bits 0 to 24 two keys, which fills both slots of every button without an
    // eviction and the list with its 50 pairs, or 100 words.
    for (u32 i = 0; i < 50; ++i) ctrlBindKeyToButton(keys[i], 1u << (i / 2));
    ctrlSaveBindingsToProfile();
    ASSERT_EQ(settings()[CTRL_PROFILE_KEY_COUNT], 100u);
    ctrlBindKeyToButton(keys[50], 1u << 30);  // a free button, no room in the list
    EXPECT_EQ(ctrlKeyButton(keys[50]), 0u);
    // Button 0 has both slots taken, so its older key goes first and frees the pair that the new
    // key needs. The total stays at 50 pairs.
    ctrlBindKeyToButton(keys[50], 1u);  // evicts keys[0]
    EXPECT_EQ(ctrlKeyButton(keys[50]), 1u);
    EXPECT_EQ(ctrlKeyButton(keys[0]), 0u);
    ctrlBindKeyToAxis(keys[0], 1);  // the axis list is its own
    EXPECT_EQ(ctrlKeyAxis(keys[0]), 1);
    ctrlSaveBindingsToProfile();
    EXPECT_EQ(settings()[CTRL_PROFILE_KEY_COUNT], 100u);
    EXPECT_EQ(settings()[CTRL_PROFILE_AXIS_COUNT], 2u);
}

TEST_F(CtrlKeyTest, BindingsFromTheConfiguration) {
    config({
        {"ESCAPE", "JOY_START"},
        {"W", "-JOYAXIS_Y1"},
        {"S", "JOYAXIS_Y1"},
        {"SPACE", "JOY_L2"},   // another name of JOY_L
        {"SPACE", "JOY_R1"},   // a second value: the key is bound again
        {"Q", "joy_start"},    // names compare case-sensitively
        {"E", "--JOYAXIS_X1"},  // one sign only
        {"R", "JOY_NOTHING"},
        {"T", "-JOY_BACK"},    // a sign belongs to axes
        {"UP", "JOY_UP2"},
        {"UPARROW", "JOY_DOWN2"},  // the same key code: bound again
        {"MOUSE_BUT1", "JOY_PRESS2"},
        {"F15", "JOY_GUN_8"},
        {"OEM_102", "JOYAXIS_X2"},
        {"mouse_sense_factor", "0.1f"},
    });
    ctrlReadBindings();
    struct Case { u32 key; u32 button; i32 axis; };
    // Each row holds the key code, its button mask and its axis; two zeros mean that the entry was
    // refused. Where a key is named twice the later entry counts: 0x39 has JOY_R1, and 0xC8,
    // reached through both UP and UPARROW, has JOY_DOWN2.
    const Case cases[] = {
        {0x01, JOY_START, 0}, {0x11, 0, -2}, {0x1F, 0, 2}, {0x39, JOY_R1, 0}, {0x10, 0, 0},
        {0x12, 0, 0}, {0x13, 0, 0}, {0x14, 0, 0}, {0xC8, JOY_DOWN2, 0}, {243, JOY_PRESS2, 0},
        {0x66, JOY_GUN_0 << 8, 0}, {0x56, 0, 3},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(ctrlKeyButton(c.key), c.button) << c.key;
        EXPECT_EQ(ctrlKeyAxis(c.key), c.axis) << c.key;
    }
    ctrlSaveBindingsToProfile();
    // Five keys and three axes: a key bound twice keeps one pair, and the refused entries add
    // none.
    EXPECT_EQ(settings()[CTRL_PROFILE_KEY_COUNT], 2u * 5);
    EXPECT_EQ(settings()[CTRL_PROFILE_AXIS_COUNT], 2u * 3);
    // Reading again starts from nothing.
    config({{"A", "JOY_LEFT1"}});
    // Escape was bound by the first reading and is missing from the second configuration, so it
    // must come back unbound.
    ctrlReadBindings();
    EXPECT_EQ(ctrlKeyButton(0x01), 0u);
    EXPECT_EQ(ctrlKeyButton(0x1E), JOY_LEFT1);
}

TEST_F(CtrlKeyTest, ProfileBindingsRoundTripAndBadOnesAreRefused) {
    ctrlBindKeyToButton(0x10, JOY_R1);
    ctrlBindKeyToButton(0x11, JOY_L1);
    ctrlBindKeyToAxis(0x1E, -1);
    ctrlSaveBindingsToProfile();
    // The profile is a flat block of words: a count and a list of pairs for keys, and the same for
    // axes. The copy gives every case below the same good block to start from.
    u32 saved[CTRL_PROFILE_SETTINGS_WORDS];
    std::memcpy(saved, settings(), sizeof saved);
    EXPECT_EQ(saved[CTRL_PROFILE_KEY_COUNT], 4u);
    EXPECT_EQ(saved[CTRL_PROFILE_KEY_LIST + 0], 0x10u);
    EXPECT_EQ(saved[CTRL_PROFILE_KEY_LIST + 1], JOY_R1);
    EXPECT_EQ(saved[CTRL_PROFILE_AXIS_LIST + 0], 0x1Eu);

    // Clears the live bindings, so what is found after loading can come from the profile alone.
    ctrlInit();
    ctrlLoadBindingsFromProfile();
    EXPECT_EQ(ctrlKeyButton(0x10), JOY_R1);
    EXPECT_EQ(ctrlKeyButton(0x11), JOY_L1);
    EXPECT_EQ(ctrlKeyAxis(0x1E), -1);

    struct Case { const char* what; std::function<void(u32*)> spoil; u32 keyPairs, axisPairs; };
    // A bad pair is skipped by itself and the rest of its list is kept. A count larger than the
    // 100 words of a list refuses that whole list, but not the other one. An odd count of 3 gives
    // one pair, and the word left over is ignored.
    const Case cases[] = {
        {"as saved", [](u32*) {}, 2, 1},
        {"key code 256", [](u32* s) { s[CTRL_PROFILE_KEY_LIST] = 256; }, 1, 1},
        {"key code above 255 on an axis", [](u32* s) { s[CTRL_PROFILE_AXIS_LIST] = 0x1000; }, 2, 0},
        {"axis 9", [](u32* s) { s[CTRL_PROFILE_AXIS_LIST + 1] = 9; }, 2, 0},
        {"axis -7", [](u32* s) { s[CTRL_PROFILE_AXIS_LIST + 1] = static_cast<u32>(-7); }, 2, 0},
        {"key count past the list", [](u32* s) { s[CTRL_PROFILE_KEY_COUNT] = 102; }, 0, 1},
        {"huge axis count", [](u32* s) { s[CTRL_PROFILE_AXIS_COUNT] = 0xFFFFFFFFu; }, 2, 0},
        {"odd count", [](u32* s) { s[CTRL_PROFILE_KEY_COUNT] = 3; }, 1, 1},
    };
    for (const Case& c : cases) {
        // Needed on every round, because the save at the end of the round before has rewritten the
        // lists and counts.
        std::memcpy(settings(), saved, sizeof saved);
        c.spoil(settings());
        ctrlBindKeyToButton(0x30, JOY_BACK);  // loading clears what was there
        ctrlLoadBindingsFromProfile();
        EXPECT_EQ(ctrlKeyButton(0x30), 0u) << c.what;
        // Saving again is how the loaded pairs are counted: the counts written are those of the
        // live lists, not the spoiled ones.
        ctrlSaveBindingsToProfile();
        EXPECT_EQ(settings()[CTRL_PROFILE_KEY_COUNT], 2 * c.keyPairs) << c.what;
        EXPECT_EQ(settings()[CTRL_PROFILE_AXIS_COUNT], 2 * c.axisPairs) << c.what;
    }
}

TEST_F(CtrlKeyTest, SavingLeavesTheOtherSettingsWordsAlone) {
    u32* s = settings();
    // A fill pattern that the save does not produce, so any word written outside the two lists and
    // their counts shows up.
    for (u32 i = 0; i < CTRL_PROFILE_SETTINGS_WORDS; ++i) s[i] = 0xA5A5A5A5u;
    ctrlBindKeyToButton(0x10, JOY_R1);
    ctrlSaveBindingsToProfile();
    for (u32 i = 0; i < CTRL_PROFILE_SETTINGS_WORDS; ++i) {
        bool list = (i >= CTRL_PROFILE_KEY_LIST && i < CTRL_PROFILE_KEY_LIST + 100) ||
                    (i >= CTRL_PROFILE_AXIS_LIST && i < CTRL_PROFILE_AXIS_LIST + 100) || i == CTRL_PROFILE_KEY_COUNT ||
                    i == CTRL_PROFILE_AXIS_COUNT;
        if (!list) {
            EXPECT_EQ(s[i], 0xA5A5A5A5u) << i;
        }
    }
    // One pair fills words 0 and 1, so this is the first word after it; it would still hold the
    // fill pattern if the save stopped at the last pair.
    EXPECT_EQ(s[CTRL_PROFILE_KEY_LIST + 2], 0u);  // the unused rest of the list is written as 0
    EXPECT_EQ(s[CTRL_PROFILE_AXIS_COUNT], 0u);
}

// ---- Game controller ---------------------------------------------------------------------

TEST_F(CtrlKeyTest, AnInjectedControllerGivesRecordZeroItsBitsAndAxes) {
    // One row: the controller's buttons, its left and right trigger, and the button word expected.
    // The triggers are analogue and count as buttons strictly above 0.5, so exactly half gives
    // nothing.
    struct Case {
        const char* what;
        u32 buttons;
        f32 trigger[2];
        u32 held;
    } cases[] = {
        {"A", INPUT_PAD_A, {0, 0}, JOY_DOWN2},
        {"B", INPUT_PAD_B, {0, 0}, JOY_RIGHT2},
        {"X", INPUT_PAD_X, {0, 0}, JOY_LEFT2},
        {"Y", INPUT_PAD_Y, {0, 0}, JOY_UP2},
        {"shoulders", INPUT_PAD_LEFT_SHOULDER | INPUT_PAD_RIGHT_SHOULDER, {0, 0}, JOY_L1 | JOY_R1},
        {"stick clicks", INPUT_PAD_LEFT_STICK | INPUT_PAD_RIGHT_STICK, {0, 0}, JOY_PRESS1 | JOY_PRESS2},
        {"d-pad", INPUT_PAD_UP | INPUT_PAD_DOWN | INPUT_PAD_LEFT | INPUT_PAD_RIGHT, {0, 0},
         JOY_UP1 | JOY_DOWN1 | JOY_LEFT1 | JOY_RIGHT1},
        {"back and start", INPUT_PAD_BACK | INPUT_PAD_START, {0, 0}, JOY_BACK | JOY_START},
        {"triggers past half", 0, {0.6f, 0.9f}, JOY_L | JOY_R},
        {"triggers at half", 0, {0.5f, 0.2f}, 0},
    };
    for (const Case& c : cases) {
        InputPadState pad{};
        pad.connected = 1;
        pad.buttons = c.buttons;
        pad.axis[INPUT_PAD_TRIGGER_LEFT] = c.trigger[0];
        pad.axis[INPUT_PAD_TRIGGER_RIGHT] = c.trigger[1];
        inputPadSet(&pad);
        tick();
        EXPECT_EQ(ctrlButtonsHeld(0), c.held) << c.what;
        // A null state unplugs the controller; the tick after it clears the record before the next
        // row.
        inputPadSet(nullptr);
        tick();
    }
    // The sticks: the left one on axes 1 and 2 (up is +), the right one through its dead zone
    // onto 3 and 4, added to the mouse.
    InputPadState pad{};
    pad.connected = 1;
    pad.axis[INPUT_PAD_LEFT_X] = 0.5f;
    pad.axis[INPUT_PAD_LEFT_Y] = -0.75f;
    pad.axis[INPUT_PAD_RIGHT_X] = 0.2f;   // inside the dead zone
    pad.axis[INPUT_PAD_RIGHT_Y] = 0.625f; // (0.625 - 0.25) / 0.75
    inputPadSet(&pad);
    tick();
    EXPECT_FLOAT_EQ(record0().axis[1], 0.5f);
    EXPECT_FLOAT_EQ(record0().axis[2], -0.75f);
    EXPECT_FLOAT_EQ(record0().axis[3], 0.0f);
    EXPECT_FLOAT_EQ(record0().axis[4], 0.5f);
    // ctrlAxis applies no dead zone to axis 3, so the stick's small 0.2 has to be removed before
    // it is stored, or it would show here as drift.
    EXPECT_FLOAT_EQ(ctrlAxis(0, 3), 0.0f) << "axis 3 reads as stored";
    // Keys and the controller together: the buttons are ORed, a held key wins its axis.
    ctrlBindKeyToButton(0x12, JOY_R1);
    ctrlBindKeyToAxis(0x20, 1);
    pad.buttons = INPUT_PAD_A;
    inputPadSet(&pad);
    key(0x12, true);
    key(0x20, true);
    // 16 / 8 * 0.1 = 0.2 from the mouse; the stick's own 0.2 lies in its dead zone and adds
    // nothing.
    inputMouseMotion(16, 0, 0);
    tick();
    EXPECT_EQ(ctrlButtonsHeld(0), JOY_DOWN2 | JOY_R1);
    EXPECT_FLOAT_EQ(record0().axis[1], 1.0f);
    EXPECT_FLOAT_EQ(record0().axis[2], -0.75f);
    EXPECT_FLOAT_EQ(record0().axis[3], 0.2f) << "the mouse with the right stick centred";
    // Out of range values are held to the range; pulled out, nothing is left.
    pad.axis[INPUT_PAD_LEFT_X] = 7.0f;
    inputPadSet(&pad);
    // With the key up, the 1 on axis 1 must come from the stick's 7 cut down to the range.
    key(0x20, false);
    tick();
    EXPECT_FLOAT_EQ(record0().axis[1], 1.0f);
    inputPadSet(nullptr);
    key(0x12, false);
    tick();
    EXPECT_EQ(ctrlButtonsHeld(0), 0u);
    EXPECT_FLOAT_EQ(record0().axis[2], 0.0f);
}

}  // namespace
