#include <cstring>

#include "host_fixture.h"

namespace {

class InputTest : public HostTest {
protected:
    void SetUp() override {
        HostTest::SetUp();
        ASSERT_EQ(inputCreate(hostInstance(), INPUT_VERSION, &sys), HR_OK);
    }
    void TearDown() override {
        if (sys) sys->Release();
        HostTest::TearDown();
    }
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
    EXPECT_EQ(kb->GetDeviceState(sizeof keys, keys), HR_INPUT_NOTACQUIRED);
    EXPECT_TRUE(hrFailed(kb->Acquire()));  // no data format yet
    EXPECT_EQ(kb->SetDataFormat(INPUT_FORMAT_MOUSE), HR_E_INVALIDARG);
    ASSERT_EQ(kb->SetDataFormat(INPUT_FORMAT_KEYBOARD), HR_OK);
    ASSERT_EQ(kb->SetCooperativeLevel(nullptr, 0x16), HR_OK);
    EXPECT_EQ(kb->cooperativeLevel(), 0x16u);
    EXPECT_EQ(kb->GetDeviceState(sizeof keys, keys), HR_INPUT_NOTACQUIRED);
    ASSERT_EQ(kb->Acquire(), HR_OK);

    inputKeyEvent(KEY_ESCAPE, true);
    inputKeyEvent(KEY_SPACE, true);
    inputKeyEvent(KEY_SPACE, false);
    inputKeyEvent(0xC8, true);
    ASSERT_EQ(kb->GetDeviceState(sizeof keys, keys), HR_OK);
    EXPECT_EQ(keys[KEY_ESCAPE], 0x80);
    EXPECT_EQ(keys[KEY_SPACE], 0);
    EXPECT_EQ(keys[0xC8], 0x80);
    EXPECT_EQ(kb->GetDeviceState(255, keys), HR_E_INVALIDARG);

    EXPECT_EQ(kb->Unacquire(), HR_OK);
    EXPECT_EQ(kb->GetDeviceState(sizeof keys, keys), HR_INPUT_NOTACQUIRED);
    kb->Release();
}

TEST_F(InputTest, MouseMotionIsConsumedAndDroppedOnUnacquire) {
    InputDevice* mouse = open(INPUT_SYSMOUSE, INPUT_FORMAT_MOUSE, INPUT_COOP_EXCLUSIVE | INPUT_COOP_FOREGROUND);
    inputMouseMotion(50, 50, 0);  // nobody holds the mouse yet
    ASSERT_EQ(mouse->Acquire(), HR_OK);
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
    InputDevice* mouse = reinterpret_cast<InputDevice*>(1);
    EXPECT_EQ(sys->CreateDevice(INPUT_SYSMOUSE, &mouse), HR_INPUT_NOTFOUND);
    EXPECT_EQ(mouse, nullptr);
    InputDevice* kb = nullptr;
    EXPECT_EQ(sys->CreateDevice(INPUT_SYSKEYBOARD, &kb), HR_OK);
    kb->Release();
}

TEST_F(InputTest, CooperativeLevelsNeedOneOfEachPair) {
    InputDevice* kb = nullptr;
    ASSERT_EQ(sys->CreateDevice(INPUT_SYSKEYBOARD, &kb), HR_OK);
    EXPECT_EQ(kb->SetCooperativeLevel(nullptr, INPUT_COOP_FOREGROUND), HR_E_INVALIDARG);
    EXPECT_EQ(kb->SetCooperativeLevel(nullptr, INPUT_COOP_EXCLUSIVE | INPUT_COOP_NONEXCLUSIVE | INPUT_COOP_FOREGROUND),
              HR_E_INVALIDARG);
    EXPECT_EQ(kb->SetCooperativeLevel(nullptr, 5), HR_OK);
    kb->Release();
    InputSystem* other = nullptr;
    EXPECT_TRUE(hrFailed(inputCreate(nullptr, 0x0700, &other)));
    EXPECT_EQ(other, nullptr);
}

}  // namespace
