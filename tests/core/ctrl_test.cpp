// Controller records: readers, consumption, dead zone and axes, rumble, the pad map, and
// key presses reaching the records through the host's devices.
#include "ctrltest.h"

#include <cmath>

namespace {

// Adds nothing to the shared fixture; it gives these tests a suite name of their own.
class CtrlRecordTest : public CtrlFixture {};

TEST_F(CtrlRecordTest, StartsClearedWithTheDefaultDeadZoneAndIdentityMap) {
    for (i32 i = 0; i < CTRL_RECORD_COUNT; ++i) {
        EXPECT_FLOAT_EQ(ctrlRecords[i].deadZone, 0.25f) << i;
        EXPECT_EQ(ctrlRecords[i].held, 0u) << i;
    }
    for (u32 i = 0; i < 4; ++i) EXPECT_EQ(ctrlPadMap[i], i);
    // The other three records stay inactive after a full update, so one tick with nothing but the
    // keyboard and mouse marks record 0 alone.
    tick();
    EXPECT_EQ(ctrlRecords[0].active, 1u);  // the keyboard drives record 0
    for (i32 i = 1; i < 4; ++i) EXPECT_EQ(ctrlRecords[i].active, 0u) << i;
}

// Pressed and released are edges between two ticks. The first tick sees the key go down, so held
// and pressed agree; on the second the button is already in previousHeld, so pressed is empty
// while held stays; the tick after the key goes up reports the release.
TEST_F(CtrlRecordTest, AnInjectedKeyReachesHeldPressedAndReleased) {
    ctrlBindKeyToButton(0x11, JOY_UP1);  // W
    key(0x11, true);
    tick();
    EXPECT_EQ(ctrlButtonsHeld(0), JOY_UP1);
    EXPECT_EQ(ctrlButtonsPressed(0), JOY_UP1);
    EXPECT_EQ(ctrlButtonsReleased(0), 0u);
    tick();
    EXPECT_EQ(ctrlButtonsHeld(0), JOY_UP1);
    EXPECT_EQ(ctrlButtonsPressed(0), 0u);
    EXPECT_EQ(record0().previousHeld, JOY_UP1);
    key(0x11, false);
    tick();
    EXPECT_EQ(ctrlButtonsHeld(0), 0u);
    EXPECT_EQ(ctrlButtonsReleased(0), JOY_UP1);
}

// Consuming works through a separate mask that the reader functions apply, so the record's own
// held word is untouched. The next update drops the mask, and because a press is worked out from
// the held words, the button returns as held without a second press.
TEST_F(CtrlRecordTest, AConsumedButtonIsGoneForTheFrameAndBackTheNext) {
    ctrlBindKeyToButton(0x1E, JOY_PRESS1);
    key(0x1E, true);
    tick();
    ctrlConsumeButtons(0, JOY_PRESS1);
    EXPECT_EQ(ctrlButtonsHeld(0), 0u);
    EXPECT_EQ(ctrlButtonsPressed(0), 0u);
    EXPECT_EQ(record0().held, JOY_PRESS1);  // the record still knows it is down
    tick();
    EXPECT_EQ(ctrlButtonsHeld(0), JOY_PRESS1);
    EXPECT_EQ(ctrlButtonsPressed(0), 0u);  // no new press while it stays down
}

TEST_F(CtrlRecordTest, ClearConsumesOnlyThePadButtonsAndZeroesTheAxes) {
    ctrlBindKeyToButton(0x1E, JOY_L1);
    // The number carries both axis and direction: -2 pushes axis 2 towards -1.
    ctrlBindKeyToAxis(0x1F, -2);
    key(0x1E, true);
    key(0x1F, true);
    key(1, true);    // escape
    key(28, true);   // return
    key(200, true);  // cursor up
    tick();
    EXPECT_FLOAT_EQ(record0().axis[2], -1.0f);
    EXPECT_EQ(ctrlAllConsumed(0), 0u);
    ctrlClear(0);
    EXPECT_EQ(ctrlButtonsHeld(0), JOY_ESCAPE | JOY_ENTER | JOY_CURSOR_UP);
    EXPECT_EQ(ctrlButtonsPressed(0), JOY_ESCAPE | JOY_ENTER | JOY_CURSOR_UP);
    // All counts as consumed although escape, return and cursor up still read as held: those
    // keyboard bits lie outside what ctrlClear takes.
    EXPECT_EQ(ctrlAllConsumed(0), 1u);
    for (f32 a : record0().axis) EXPECT_EQ(a, 0.0f);
}

// The range from the dead zone to 1 is stretched over 0 to 1 and the sign is kept: 0.625 with a
// zone of 0.25 gives (0.625 - 0.25) / 0.75 = 0.5. A value exactly on the edge gives 0, and a zone
// of 0 or less returns the value as it came.
TEST_F(CtrlRecordTest, DeadZoneRescale) {
    struct Case { f32 v, d, expect; };
    const Case cases[] = {
        {0.7f, 0.0f, 0.7f},    {-0.1f, -1.0f, -0.1f},  // no dead zone
        {0.25f, 0.25f, 0.0f},  {-0.25f, 0.25f, 0.0f},  {0.1f, 0.25f, 0.0f},
        {1.0f, 0.25f, 1.0f},   {-1.0f, 0.25f, -1.0f},
        {0.625f, 0.25f, 0.5f}, {-0.625f, 0.25f, -0.5f},
        {0.26f, 0.25f, 0.01f / 0.75f},
    };
    for (const Case& c : cases) EXPECT_NEAR(ctrlDeadZoneRescale(c.v, c.d), c.expect, 1e-6f) << c.v << " " << c.d;
}

TEST_F(CtrlRecordTest, AxesThreeAndFourSkipTheDeadZone) {
    CtrlRecord& r = ctrlRecords[0];
    struct Case { i32 axis; f32 stored, axisValue, filtered; };
    // Each row gives the axis, the stored value, then the two readings. They differ on axes 3 and
    // 4: a stored 0.2 on axis 3 reads as 0.2 through ctrlAxis but as 0 through ctrlAxisFiltered.
    const Case cases[] = {
        {1, 0.25f, 0.0f, 0.0f},  {1, 1.0f, 1.0f, 1.0f}, {2, -0.625f, -0.5f, -0.5f},
        {3, 0.2f, 0.2f, 0.0f},   {4, -0.1f, -0.1f, 0.0f}, {4, 0.625f, 0.625f, 0.5f},
        {0, 0.5f, 1.0f / 3.0f, 1.0f / 3.0f}, {6, 0.3f, 0.05f / 0.75f, 0.05f / 0.75f},
    };
    for (const Case& c : cases) {
        r.axis[c.axis] = c.stored;
        EXPECT_NEAR(ctrlAxis(0, c.axis), c.axisValue, 1e-6f) << c.axis << " " << c.stored;
        EXPECT_NEAR(ctrlAxisFiltered(0, c.axis), c.filtered, 1e-6f) << c.axis << " " << c.stored;
    }
    ctrlClearAxis(0, 4);
    EXPECT_EQ(r.axis[4], 0.0f);
    // With the default zone of 0.25 the 0.1 stored next would read as 0.
    ctrlSetDeadZone(0, 0.0f);
    r.axis[1] = 0.1f;
    EXPECT_FLOAT_EQ(ctrlAxis(0, 1), 0.1f);
}

TEST_F(CtrlRecordTest, AxisPastAndButtonAxes) {
    CtrlRecord& r = ctrlRecords[0];
    struct Case { f32 value, direction; u32 past; };
    // The test is made on the rescaled value: 0.9 becomes 0.65 / 0.75 = 0.867 and passes, 0.6 does
    // not. Of the direction just the sign matters, so -0.5 works like -1.
    const Case cases[] = {
        {0.9f, 1.0f, 1},  {0.9f, -1.0f, 0}, {-0.9f, -0.5f, 1}, {-0.9f, 0.0f, 0},  // direction 0 counts +1
        {0.9f, 0.0f, 1},  {0.6f, 1.0f, 0},  // 0.6 is 0.4666 past the dead zone
        {0.0f, 1.0f, 0},
    };
    for (const Case& c : cases) {
        r.axis[1] = c.value;
        EXPECT_EQ(ctrlAxisPast(0, 1, c.direction), c.past) << c.value << " " << c.direction;
    }
    r.axis[3] = 0.6f;  // no dead zone on the mouse stick
    EXPECT_EQ(ctrlAxisPast(0, 3, 1.0f), 1u);

    // The words are written straight into the record, with no tick in between that would replace
    // them. The first mask counts +1 and the second -1, so both held cancel out, and a consumed
    // button no longer counts.
    r.held = JOY_LEFT1 | JOY_RIGHT1;
    r.consumed = 0;
    EXPECT_EQ(ctrlButtonAxis(0, JOY_RIGHT1, JOY_LEFT1), 0);
    EXPECT_EQ(ctrlButtonAxis(0, JOY_RIGHT1, JOY_UP1), 1);
    EXPECT_EQ(ctrlButtonAxis(0, JOY_UP1, JOY_LEFT1), -1);
    r.consumed = JOY_LEFT1;
    EXPECT_EQ(ctrlButtonAxis(0, JOY_RIGHT1, JOY_LEFT1), 1);
    // The stick gives 0.55 / 0.75 = 0.733 and the held right button adds 1, which is cut from
    // 1.733 to 1.
    r.axis[1] = 0.8f;
    EXPECT_FLOAT_EQ(ctrlAxisWithButtons(0, 1, JOY_RIGHT1, 0), 1.0f);  // clamped
    r.axis[1] = -1.0f;
    EXPECT_FLOAT_EQ(ctrlAxisWithButtons(0, 1, JOY_RIGHT1, 0), 0.0f);
    // JOY_UP1 is not held, so what remains is the stick's own -0.375 / 0.75.
    r.axis[1] = -0.625f;
    EXPECT_FLOAT_EQ(ctrlAxisWithButtons(0, 1, JOY_UP1, 0), -0.5f);
}

TEST_F(CtrlRecordTest, RumbleOnlyInPlayWithVibrationOn) {
    struct Case { i32 state; u32 vibration; i32 strength, stored; };
    // Strength is capped at 127. The third row follows a stored 40 and expects 0, so a request
    // that is not allowed writes 0 instead of leaving the earlier strength running.
    const Case cases[] = {
        {5, 1, 300, 127}, {5, 1, 40, 40}, {5, 0, 40, 0}, {1, 1, 300, 0}, {6, 1, 40, 0},
    };
    // Static, so that the lambda below can read it without a capture.
    static i32 state;
    const auto savedHook = ctrlHooks.gameState;
    ctrlHooks.gameState = [] { return state; };
    for (const Case& c : cases) {
        state = c.state;
        settings()[CTRL_PROFILE_VIBRATION] = c.vibration;
        ctrlSetRumble(1, c.strength);
        EXPECT_EQ(ctrlGetRumble(1), c.stored) << c.state << " " << c.vibration << " " << c.strength;
    }
    // The hook is global: left in place, it would answer for the tests that run later.
    ctrlHooks.gameState = savedHook;
}

TEST_F(CtrlRecordTest, ThePadMapChoosesTheRecord) {
    ctrlRecords[2].held = JOY_BACK;
    ctrlMapPad(1, 2);
    EXPECT_EQ(ctrlButtonsHeld(1), JOY_BACK);
    ctrlMapPad(1, 5);  // no such record: ignored
    ctrlMapPad(4, 0);  // no such controller
    EXPECT_EQ(ctrlPadMap[1], 2u);
    // The four arguments are the records for controllers 0 to 3, here in reverse order; controller
    // 2 now reads record 1, where nothing is held.
    ctrlSetPadMap(3, 2, 1, 0);
    EXPECT_EQ(ctrlPadMap[0], 3u);
    EXPECT_EQ(ctrlPadMap[3], 0u);
    EXPECT_EQ(ctrlButtonsHeld(2), 0u);  // record 1
}

TEST_F(CtrlRecordTest, InputComesBackAfterTheApplicationLosesTheForeground) {
    ctrlBindKeyToButton(0x11, JOY_UP1);
    key(0x11, true);
    tick();
    ASSERT_EQ(ctrlButtonsHeld(0), JOY_UP1);

    inputSetForeground(false);  // every key is released, the devices are lost
    tick();
    EXPECT_EQ(ctrlButtonsHeld(0), 0u);
    EXPECT_EQ(ctrlButtonsReleased(0), JOY_UP1);
    EXPECT_FALSE(g_keyboard->acquired());  // re-acquiring in the background fails
    key(0x11, true);  // what the keyboard says while away is not the game's
    tick();
    EXPECT_EQ(ctrlButtonsHeld(0), 0u);

    inputSetForeground(true);
    // Losing the foreground released the key, so it has to go down again to be seen.
    key(0x11, true);
    tick();  // this read fails and acquires the keyboard again
    EXPECT_TRUE(g_keyboard->acquired());
    EXPECT_FALSE(g_mouse->acquired());  // not read on a frame whose keyboard read failed
    tick();  // the keys again; the mouse's read fails and acquires it
    EXPECT_EQ(ctrlButtonsHeld(0), JOY_UP1);
    EXPECT_EQ(ctrlButtonsPressed(0), JOY_UP1);
    EXPECT_TRUE(g_mouse->acquired());
    // 8 counts over the divisor 8, times the sense factor 0.1, give 0.1.
    inputMouseMotion(8, 0, 0);
    tick();
    EXPECT_FLOAT_EQ(record0().axis[3], 0.1f);
}

TEST_F(CtrlRecordTest, AFailedKeyboardReadLeavesNoKeysAndNoMouseMovement) {
    ctrlBindKeyToButton(0x11, JOY_UP1);
    key(0x11, true);
    inputMouseMotion(40, 0, 0);
    tick();
    EXPECT_GT(record0().axis[3], 0.0f);
    // The key is still down on the device, so the empty held word below comes from the failed read
    // and not from a release. The same tick acquires the keyboard again for the next one.
    g_keyboard->Unacquire();
    tick();
    EXPECT_EQ(record0().held, 0u);
    EXPECT_EQ(record0().axis[3], 0.0f);
    EXPECT_TRUE(g_keyboard->acquired());
}

}  // namespace
