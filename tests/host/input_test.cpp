/*
 * Feeds key, button and motion events straight into the host's input layer and checks what devices
 * report when they are read. An event goes into shared input state, and a device sees it only
 * while acquired, which needs a data format first. Reading a device uses up its collected motion
 * and its latched presses, while held keys and buttons stay. The foreground state is shared as
 * well: losing it clears what is held and takes the devices that were opened for the foreground.
 * Because this state outlives a test, the fixture resets it around each one.
 */
#include <cstring>
#include <vector>

#include "host_fixture.h"

namespace {

class InputTest : public HostTest {
protected:
    // The base set-up resets the input state, so it has to run before the system is created.
    void SetUp() override {
        HostTest::SetUp();
        ASSERT_EQ(inputCreate(hostInstance(), INPUT_VERSION, &sys), HR_OK);
    }
    // The system is released before the base class resets the input state beneath it. It can still
    // be null here, because tear-down also runs after a failed set-up.
    void TearDown() override {
        if (sys) sys->Release();
        HostTest::TearDown();
    }
    // Returns a device that is ready to be acquired but is not acquired yet; the caller acquires
    // and releases it. The checks are non-fatal because the function returns a value.
    InputDevice* open(InputDeviceKind kind, InputDataFormat format, u32 coop) {
        InputDevice* d = nullptr;
        EXPECT_EQ(sys->CreateDevice(kind, &d), HR_OK);
        EXPECT_EQ(d->SetDataFormat(format), HR_OK);
        EXPECT_EQ(d->SetCooperativeLevel(nullptr, coop), HR_OK);
        return d;
    }
    InputSystem* sys = nullptr;
};

TEST_F(InputTest, KeyboardNeedsFormatAndAcquire) {
    InputDevice* kb = nullptr;
    ASSERT_EQ(sys->CreateDevice(INPUT_SYSKEYBOARD, &kb), HR_OK);
    u8 keys[256];
    // Reading before anything is set up gives the same answer as reading a configured device that
    // was never acquired.
    EXPECT_EQ(kb->GetDeviceState(sizeof keys, keys), HR_INPUT_NOTACQUIRED);
    EXPECT_TRUE(hrFailed(kb->Acquire()));  // no data format yet
    // A format is tied to the kind of device. The refused call leaves the keyboard usable, as the
    // right format is accepted next.
    EXPECT_EQ(kb->SetDataFormat(INPUT_FORMAT_MOUSE), HR_E_INVALIDARG);
    ASSERT_EQ(kb->SetDataFormat(INPUT_FORMAT_KEYBOARD), HR_OK);
    ASSERT_EQ(kb->SetCooperativeLevel(nullptr, 0x16), HR_OK);
    EXPECT_EQ(kb->cooperativeLevel(), 0x16u);
    EXPECT_EQ(kb->GetDeviceState(sizeof keys, keys), HR_INPUT_NOTACQUIRED);
    ASSERT_EQ(kb->Acquire(), HR_OK);

    inputKeyEvent(KEY_ESCAPE, true);
    inputKeyEvent(KEY_SPACE, true);
    // Space is already up again when the state is read, while escape and 0xC8 are still down. This
    // separates a latched press from a held key.
    inputKeyEvent(KEY_SPACE, false);
    inputKeyEvent(0xC8, true);
    ASSERT_EQ(kb->GetDeviceState(sizeof keys, keys), HR_OK);
    EXPECT_EQ(keys[KEY_ESCAPE], 0x80);
    EXPECT_EQ(keys[KEY_SPACE], 0x80);  // pressed since the last read
    EXPECT_EQ(keys[0xC8], 0x80);
    // The first read consumed the latch of the space key, so now only its real state, up, is left.
    ASSERT_EQ(kb->GetDeviceState(sizeof keys, keys), HR_OK);
    EXPECT_EQ(keys[KEY_SPACE], 0);
    // The size must match the 256-byte state; one byte less is refused, although the device is
    // acquired.
    EXPECT_EQ(kb->GetDeviceState(255, keys), HR_E_INVALIDARG);

    EXPECT_EQ(kb->Unacquire(), HR_OK);
    EXPECT_EQ(kb->GetDeviceState(sizeof keys, keys), HR_INPUT_NOTACQUIRED);
    kb->Release();
}

TEST_F(InputTest, MouseMotionIsConsumedAndDroppedOnUnacquire) {
    InputDevice* mouse = open(INPUT_SYSMOUSE, INPUT_FORMAT_MOUSE, INPUT_COOP_EXCLUSIVE | INPUT_COOP_FOREGROUND);
    inputMouseMotion(50, 50, 0);  // nobody holds the mouse yet
    ASSERT_EQ(mouse->Acquire(), HR_OK);
    // Motion adds up between reads: 3 + 2 gives 5, -4 + 1 gives -3, and the wheel gives 120. The
    // 50, 50 from before the acquire must not be in the sum.
    inputMouseMotion(3, -4, 0);
    inputMouseMotion(2, 1, 120);
    inputMouseButton(1, true);
    InputMouseState s;
    ASSERT_EQ(mouse->GetDeviceState(sizeof s, &s), HR_OK);
    EXPECT_EQ(s.x, 5);
    EXPECT_EQ(s.y, -3);
    EXPECT_EQ(s.z, 120);
    EXPECT_EQ(s.buttons[0], 0);
    EXPECT_EQ(s.buttons[1], 0x80);
    ASSERT_EQ(mouse->GetDeviceState(sizeof s, &s), HR_OK);
    EXPECT_EQ(s.x, 0);
    EXPECT_EQ(s.z, 0);
    EXPECT_EQ(s.buttons[1], 0x80);  // buttons are state, not motion

    // This motion is pending when the device is given up. Acquiring again has to start from zero,
    // or the view would jump by movement from another time.
    inputMouseMotion(7, 7, 0);
    mouse->Unacquire();
    mouse->Acquire();
    ASSERT_EQ(mouse->GetDeviceState(sizeof s, &s), HR_OK);
    EXPECT_EQ(s.x, 0);
    EXPECT_EQ(s.y, 0);
    EXPECT_EQ(mouse->GetDeviceState(12, &s), HR_E_INVALIDARG);
    mouse->Release();
}

TEST_F(InputTest, MissingMouse) {
    inputSetMousePresent(false);
    // Starts as a non-null value, so the check below proves that a failing CreateDevice clears the
    // pointer.
    InputDevice* mouse = reinterpret_cast<InputDevice*>(1);
    EXPECT_EQ(sys->CreateDevice(INPUT_SYSMOUSE, &mouse), HR_INPUT_NOTFOUND);
    EXPECT_EQ(mouse, nullptr);
    InputDevice* kb = nullptr;
    EXPECT_EQ(sys->CreateDevice(INPUT_SYSKEYBOARD, &kb), HR_OK);
    kb->Release();
}

// Exclusive or non-exclusive is one pair, foreground or background the other. Naming neither of a
// pair and naming both are each an error.
TEST_F(InputTest, CooperativeLevelsNeedOneOfEachPair) {
    InputDevice* kb = nullptr;
    ASSERT_EQ(sys->CreateDevice(INPUT_SYSKEYBOARD, &kb), HR_OK);
    EXPECT_EQ(kb->SetCooperativeLevel(nullptr, INPUT_COOP_FOREGROUND), HR_E_INVALIDARG);
    EXPECT_EQ(kb->SetCooperativeLevel(nullptr, INPUT_COOP_EXCLUSIVE | INPUT_COOP_NONEXCLUSIVE | INPUT_COOP_FOREGROUND),
              HR_E_INVALIDARG);
    EXPECT_EQ(kb->SetCooperativeLevel(nullptr, 5), HR_OK);
    kb->Release();
    InputSystem* other = nullptr;
    // A version other than the expected one gives no system, and the output stays null.
    EXPECT_TRUE(hrFailed(inputCreate(nullptr, 0x0700, &other)));
    EXPECT_EQ(other, nullptr);
}

TEST_F(InputTest, LosingTheForegroundReleasesKeysAndTakesForegroundDevices) {
    InputDevice* kb = open(INPUT_SYSKEYBOARD, INPUT_FORMAT_KEYBOARD,
                           INPUT_COOP_NONEXCLUSIVE | INPUT_COOP_FOREGROUND | INPUT_COOP_NOWINKEY);
    InputDevice* mouse = open(INPUT_SYSMOUSE, INPUT_FORMAT_MOUSE, INPUT_COOP_EXCLUSIVE | INPUT_COOP_FOREGROUND);
    // The second keyboard is a background device. It shows what happens to the shared key state
    // while the foreground is gone, when the first one can no longer be read.
    InputDevice* watcher = open(INPUT_SYSKEYBOARD, INPUT_FORMAT_KEYBOARD,
                                INPUT_COOP_NONEXCLUSIVE | INPUT_COOP_BACKGROUND);
    ASSERT_EQ(kb->Acquire(), HR_OK);
    ASSERT_EQ(mouse->Acquire(), HR_OK);
    ASSERT_EQ(watcher->Acquire(), HR_OK);
    EXPECT_TRUE(inputMouseCaptured());
    inputKeyEvent(0x1E, true);
    inputMouseButton(0, true);
    inputMouseMotion(9, 9, 0);

    inputSetForeground(false);
    EXPECT_FALSE(inputForeground());
    EXPECT_FALSE(inputMouseCaptured());
    u8 keys[256];
    InputMouseState s;
    // The loss is reported by one read only; after that the device counts as simply not acquired.
    // A caller that acquires again only on the first code would miss its chance if it ignored that
    // read.
    EXPECT_EQ(kb->GetDeviceState(sizeof keys, keys), HR_INPUT_INPUTLOST);
    EXPECT_EQ(kb->GetDeviceState(sizeof keys, keys), HR_INPUT_NOTACQUIRED);
    EXPECT_EQ(mouse->GetDeviceState(sizeof s, &s), HR_INPUT_INPUTLOST);
    // Acquiring fails as long as another window is in front, so a caller has to keep trying until
    // the foreground returns.
    EXPECT_EQ(kb->Acquire(), HR_INPUT_OTHERAPPHASPRIO);
    EXPECT_EQ(mouse->Acquire(), HR_INPUT_OTHERAPPHASPRIO);
    ASSERT_EQ(watcher->GetDeviceState(sizeof keys, keys), HR_OK);  // a background device keeps reading
    EXPECT_EQ(keys[0x1E], 0);                                        // but nothing stays held
    // The foreground is already lost, so repeating the call must not arm the lost-input report
    // again.
    inputSetForeground(false);  // no second loss
    EXPECT_EQ(kb->GetDeviceState(sizeof keys, keys), HR_INPUT_NOTACQUIRED);

    inputSetForeground(true);
    EXPECT_EQ(mouse->GetDeviceState(sizeof s, &s), HR_INPUT_NOTACQUIRED);  // the loss was told once
    // Getting the foreground back does not acquire anything by itself. Each device must be
    // acquired again, and only then is the mouse captured once more.
    ASSERT_EQ(kb->Acquire(), HR_OK);
    ASSERT_EQ(mouse->Acquire(), HR_OK);
    EXPECT_TRUE(inputMouseCaptured());
    inputKeyEvent(0x1F, true);
    ASSERT_EQ(kb->GetDeviceState(sizeof keys, keys), HR_OK);
    // Key 0x1E never got a release event, yet it reads as up: the loss itself released it. Only
    // 0x1F, pressed afterwards, is down.
    EXPECT_EQ(keys[0x1E], 0);
    EXPECT_EQ(keys[0x1F], 0x80);
    ASSERT_EQ(mouse->GetDeviceState(sizeof s, &s), HR_OK);
    EXPECT_EQ(s.x, 0);
    EXPECT_EQ(s.buttons[0], 0);
    kb->Release();
    mouse->Release();
    watcher->Release();
    // The mouse was still acquired when it was released, so the release must also end the capture.
    EXPECT_FALSE(inputMouseCaptured());
}

// A press is latched for each device until its next read, so a tap between two frames is seen
// once; a press before the device was acquired, or before the foreground was lost, is not.
TEST_F(InputTest, PressesBetweenReadsAreLatched) {
    InputDevice* kb = open(INPUT_SYSKEYBOARD, INPUT_FORMAT_KEYBOARD, INPUT_COOP_NONEXCLUSIVE | INPUT_COOP_FOREGROUND);
    InputDevice* other = open(INPUT_SYSKEYBOARD, INPUT_FORMAT_KEYBOARD, INPUT_COOP_NONEXCLUSIVE | INPUT_COOP_BACKGROUND);
    InputDevice* mouse = open(INPUT_SYSMOUSE, INPUT_FORMAT_MOUSE, INPUT_COOP_EXCLUSIVE | INPUT_COOP_FOREGROUND);
    inputKeyEvent(0x10, true);  // before anyone holds the keyboard
    inputKeyEvent(0x10, false);
    ASSERT_EQ(kb->Acquire(), HR_OK);
    ASSERT_EQ(other->Acquire(), HR_OK);
    ASSERT_EQ(mouse->Acquire(), HR_OK);
    u8 keys[256], keys2[256];
    InputMouseState s;

    // The events of one step arrive before two reads in a row; first and second are what those
    // reads return. A tap gives 0x80 then 0, a held key 0x80 twice.
    struct Step { std::vector<bool> events; u8 first, second; };  // key 0x1E and button 0
    const Step steps[] = {
        {{true, false}, 0x80, 0},           // a tap
        {{true, false, true, false}, 0x80, 0},
        {{true}, 0x80, 0x80},               // held across reads
        {{false}, 0, 0},
        {{}, 0, 0},
    };
    for (const Step& st : steps) {
        for (bool down : st.events) {
            inputKeyEvent(0x1E, down);
            inputMouseButton(0, down);
        }
        ASSERT_EQ(kb->GetDeviceState(sizeof keys, keys), HR_OK);
        ASSERT_EQ(mouse->GetDeviceState(sizeof s, &s), HR_OK);
        EXPECT_EQ(keys[0x1E], st.first) << st.events.size();
        EXPECT_EQ(s.buttons[0], st.first) << st.events.size();
        // Key 0x10 was tapped before the acquire and must not turn up in any later read.
        EXPECT_EQ(keys[0x10], 0);
        ASSERT_EQ(kb->GetDeviceState(sizeof keys, keys), HR_OK);
        ASSERT_EQ(mouse->GetDeviceState(sizeof s, &s), HR_OK);
        EXPECT_EQ(keys[0x1E], st.second) << st.events.size();
        EXPECT_EQ(s.buttons[0], st.second) << st.events.size();
    }
    // Each device keeps its own latch: the other keyboard has not read since the first tap.
    ASSERT_EQ(other->GetDeviceState(sizeof keys2, keys2), HR_OK);
    EXPECT_EQ(keys2[0x1E], 0x80);
    ASSERT_EQ(other->GetDeviceState(sizeof keys2, keys2), HR_OK);
    EXPECT_EQ(keys2[0x1E], 0);

    inputKeyEvent(0x1F, true);
    inputKeyEvent(0x1F, false);
    inputSetForeground(false);  // nothing is kept from before the loss
    // Losing the foreground leaves a background device acquired, so this read succeeds and shows
    // that the pending tap itself was dropped.
    ASSERT_EQ(other->GetDeviceState(sizeof keys2, keys2), HR_OK);
    EXPECT_EQ(keys2[0x1F], 0);
    kb->Release();
    other->Release();
    mouse->Release();
}

// Capture needs exclusive access. Acquiring a non-exclusive mouse still works, but the pointer
// stays free.
TEST_F(InputTest, ASharedMouseIsNotCaptured) {
    InputDevice* mouse = open(INPUT_SYSMOUSE, INPUT_FORMAT_MOUSE, INPUT_COOP_NONEXCLUSIVE | INPUT_COOP_FOREGROUND);
    ASSERT_EQ(mouse->Acquire(), HR_OK);
    EXPECT_FALSE(inputMouseCaptured());
    mouse->Release();
}

TEST_F(InputTest, DevicesAreLimited) {
    InputDevice* devices[INPUT_MAX_DEVICES];
    for (u32 i = 0; i < INPUT_MAX_DEVICES; ++i) ASSERT_EQ(sys->CreateDevice(INPUT_SYSKEYBOARD, &devices[i]), HR_OK);
    InputDevice* extra = reinterpret_cast<InputDevice*>(1);
    EXPECT_EQ(sys->CreateDevice(INPUT_SYSKEYBOARD, &extra), HR_E_OUTOFMEMORY);
    EXPECT_EQ(extra, nullptr);
    // Releasing a device frees its place at once. A mouse can take the place of a keyboard, so the
    // limit counts both kinds together.
    devices[3]->Release();
    EXPECT_EQ(sys->CreateDevice(INPUT_SYSMOUSE, &devices[3]), HR_OK);
    for (InputDevice* d : devices) d->Release();
}

TEST_F(InputTest, KeyCharactersOfTheUsLayout) {
    struct Case { u32 key; u32 plain, shifted; };
    // Each row is a key code, its plain character and its shifted one, with 0 for a key that gives
    // none. Keypad digits and arrows count as such, and 256, beyond the range of a byte, must give
    // 0 as well.
    const Case cases[] = {
        {0x01, 0x1B, 0x1B}, {0x02, '1', '!'}, {0x0B, '0', ')'}, {0x0C, '-', '_'}, {0x0D, '=', '+'},
        {0x0E, 8, 8},       {0x0F, 9, 9},     {0x10, 'q', 'Q'}, {0x19, 'p', 'P'}, {0x1A, '[', '{'},
        {0x1B, ']', '}'},   {0x1C, 13, 13},   {0x1D, 0, 0},     {0x1E, 'a', 'A'}, {0x26, 'l', 'L'},
        {0x27, ';', ':'},   {0x28, '\'', '"'}, {0x29, '`', '~'}, {0x2A, 0, 0},   {0x2B, '\\', '|'},
        {0x2C, 'z', 'Z'},   {0x32, 'm', 'M'}, {0x33, ',', '<'}, {0x34, '.', '>'}, {0x35, '/', '?'},
        {0x36, 0, 0},       {0x37, '*', '*'}, {0x38, 0, 0},     {0x39, ' ', ' '}, {0x3A, 0, 0},
        {0x3B, 0, 0},       {0x47, 0, 0},     {0x4A, '-', '-'}, {0x4E, '+', '+'}, {0x52, 0, 0},
        {0x53, 0, 0},       {0x56, '\\', '|'}, {0x57, 0, 0},  {0x58, 0, 0},     {0x9C, 0, 0},
        {0xB5, 0, 0},       {0xC8, 0, 0},     {240, 0, 0},      {255, 0, 0},      {256, 0, 0},
    };
    for (const Case& c : cases) EXPECT_EQ(inputKeyCharacter(c.key), c.plain) << c.key;
    // Either shift key must work alone, so each is released before the other is tried.
    for (u8 shift : {KEY_LSHIFT, KEY_RSHIFT}) {
        inputKeyEvent(shift, true);
        for (const Case& c : cases) EXPECT_EQ(inputKeyCharacter(c.key), c.shifted) << c.key << " shift " << int(shift);
        inputKeyEvent(shift, false);
    }
}

}  // namespace
