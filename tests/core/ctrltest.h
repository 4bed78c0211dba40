// Shared set-up of the controller tests: the null host backend with the game's keyboard
// and mouse devices open (as the Win32 entry opens them), an empty configuration, the
// controller module freshly started, a story level running and a cleared profile settings
// block with sensitivity 8 (mouse divisor 8).
#pragma once
#include "core/ctrl.h"
#include "core/ctrlhooks.h"
#include "core/gamesetup.h"
#include "datakit/config.h"
#include "host/input.h"
#include "host/win.h"
#include "platform/win32_cfg.h"
#include "platform/win32_main.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <string>

struct CtrlTestState {
    i32 level = 0;
};

inline void ctrlTestStart(CtrlTestState* saved) {
    setenv("ORVANE_HOST", "null", 1);
    hostInit(0, nullptr);
    inputReset();
    inputSetMousePresent(true);
    ASSERT_EQ(CreateInput(), HR_OK);
    ASSERT_NE(g_mouse, nullptr);
    cfgClear();
    saved->level = g_gameRunningLevel;
    g_gameRunningLevel = 60;
    std::memset(ctrlHookProfileSettings(), 0, CTRL_PROFILE_SETTINGS_WORDS * sizeof(u32));
    ctrlHookProfileSettings()[CTRL_PROFILE_SENSITIVITY] = 8;
    ctrlInit();
}

inline void ctrlTestStop(const CtrlTestState& saved) {
    ctrlDemoStart(CTRL_DEMO_NONE, 0, nullptr, 0);
    if (g_keyboard) g_keyboard->Release();
    if (g_mouse) g_mouse->Release();
    if (g_dinput) g_dinput->Release();
    g_keyboard = g_mouse = nullptr;
    g_dinput = nullptr;
    inputReset();
    cfgClear();
    g_gameRunningLevel = saved.level;
}

// Loads configuration lines (key, value), keys repeatable, as "orvane.cfg" holds them.
inline void ctrlTestConfig(const datakit::ConfigEntries& entries) {
    char path[] = "/tmp/orvane_ctrl_cfgXXXXXX";
    int fd = mkstemp(path);
    ASSERT_GE(fd, 0);
    close(fd);
    ASSERT_TRUE(datakit::writeConfig(path, entries));
    cfgLoad(path);
    unlink(path);
}

class CtrlFixture : public testing::Test {
protected:
    void SetUp() override { ctrlTestStart(&saved); }
    void TearDown() override { ctrlTestStop(saved); }

    static u32* settings() { return ctrlHookProfileSettings(); }
    static void config(const datakit::ConfigEntries& entries) { ctrlTestConfig(entries); }
    static void key(u32 code, bool down) { inputKeyEvent(static_cast<u8>(code), down); }
    static void tick() { ctrlUpdate(); }
    static const CtrlRecord& record0() { return ctrlRecords[0]; }

    CtrlTestState saved;
};
