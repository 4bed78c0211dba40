/*
 * Tests the game's Windows layer: command line splitting, the typed-character queue, the window's
 * message callback and keyboard hook, input device creation, accessibility shortcuts and the
 * language index. Window tests run on the null host backend and either call winMsgProc directly or
 * post messages and let winWaitWhileInactive dispatch them through a probe that records the
 * answers. Much of the state is global, such as g_activeFlag, g_seen and the input devices, so the
 * window fixture resets it before and after each test.
 */
#include "platform/win32_main.h"

#include "host/app.h"
#include "host/common/host_internal.h"
#include "host/input.h"
#include "host/win.h"

#include <gtest/gtest.h>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

namespace {

// Returns the words from index 1 on, because slot 0 does not hold a word of the line. The words
// are copied before winFreeCommandLine releases the array, and the entry at argc must be null.
std::vector<std::string> split(const char* line) {
    int argc = 0;
    char** argv = nullptr;
    winSplitCommandLine(line, &argc, &argv);
    std::vector<std::string> out;
    for (int i = 1; i < argc; ++i) out.emplace_back(argv[i]);
    EXPECT_EQ(argv[argc], nullptr);
    winFreeCommandLine(argv);
    return out;
}

// Blanks differ by position. Before a word, control bytes and bytes from 128 up are skipped along
// with spaces; inside a word only a space ends it, so a tab stays in the word and quotes group
// nothing.
TEST(CmdLine, SplitsOnSpaceOnly) {
    struct Case { const char* line; std::vector<std::string> args; };
    const Case cases[] = {
        {"", {}},
        {"   ", {}},
        {"5", {"5"}},
        {"a  b", {"a", "b"}},
        {"a\tb", {"a\tb"}},
        {"  -log", {"-log"}},
        {"\t\x01-log 3 ", {"-log", "3"}},
        {"\"quoted words\"", {"\"quoted", "words\""}},
        {"\xC3\xA9t\xC3\xA9 x", {"t\xC3\xA9", "x"}},  // bytes from 128 up count as blanks before a word
    };
    for (const Case& c : cases) EXPECT_EQ(split(c.line), c.args) << c.line;

    // The array has room for every word, however many there are.
    std::string many;
    for (int i = 0; i < 3000; ++i) many += std::to_string(i) + " ";
    std::vector<std::string> words = split(many.c_str());
    ASSERT_EQ(words.size(), 3000u);
    EXPECT_EQ(words.front(), "0");
    EXPECT_EQ(words.back(), "2999");
}

// The queue holds 16 codes and drops what arrives when it is full: of 26 letters, a to p survive.
// An empty queue pops 0.
TEST(CharQueue, KeepsTheFirstSixteenAndFiltersOnRead) {
    winCharQueueClear();
    const char* typed = "abcdefghijklmnopqrstuvwxyz";
    for (const char* p = typed; *p; ++p) winCharQueuePush(static_cast<u32>(*p));
    std::string got;
    for (int i = 0; i < 16; ++i) got += static_cast<char>(winCharQueuePop());
    EXPECT_EQ(got, "abcdefghijklmnop");
    EXPECT_EQ(winCharQueuePop(), 0u);

    // A refused code still takes a slot and pops as 0, so nine pushes need nine pops. A 0
    // therefore does not prove that the queue is empty: the 7 and the full stop give 0 while later
    // codes wait.
    const u32 codes[] = {'Z', '7', '.', 8, 32, 13, 9, 0xE9, 'q'};
    const u32 expected[] = {'Z', 0, 0, 8, 32, 13, 0, 0, 'q'};
    for (u32 c : codes) winCharQueuePush(c);
    for (u32 e : expected) EXPECT_EQ(winCharQueuePop(), e);
    EXPECT_EQ(winCharQueuePop(), 0u);

    winCharQueuePush('a');
    winCharQueueClear();
    EXPECT_EQ(winCharQueuePop(), 0u);
}

// ---- The window: message callback, keyboard hook, waiting, input devices ------------------

// The null backend with the game's window (its procedure asks winMsgProc first, through a
// probe that notes whether the game stopped further processing) and no input devices.
struct SeenMessage {
    u32 message;
    i64 result;
    bool noFurther;
};
std::vector<SeenMessage> g_seen;

i64 probeMsgProc(HostWindow* w, u32 message, u64 wParam, i64 lParam, bool* noFurther, void* user) {
    i64 r = winMsgProc(w, message, wParam, lParam, noFurther, user);
    g_seen.push_back({message, r, *noFurther});
    return r;
}

// The devices go before the g_dinput object, and the pointers are cleared so that a repeated call
// releases nothing twice.
void releaseInput() {
    if (g_keyboard) g_keyboard->Release();
    if (g_mouse) g_mouse->Release();
    if (g_dinput) g_dinput->Release();
    g_keyboard = g_mouse = nullptr;
    g_dinput = nullptr;
}

class WinWindow : public ::testing::Test {
protected:
    void SetUp() override {
        setenv("ORVANE_HOST", "null", 1);
        hostInit(0, nullptr);
        reset();
        appInit(false, false, false);
        appSetCallbackMsgProc(probeMsgProc);
        ASSERT_EQ(appCreateWindow("Orvane", hostInstance(), nullptr, nullptr, -1, -1), HR_OK);
    }
    void TearDown() override { reset(); }
    void reset() {
        releaseInput();
        appShutdown();
        hostClearMessages();
        inputReset();
        inputSetMousePresent(true);
        winCharQueueClear();
        g_activeFlag = 1;
        g_seen.clear();
    }
    // What the game's procedure answered, message by message.
    static SeenMessage send(u32 message, u64 wParam, i64 lParam = 0) {
        // Starts false, so a true in the answer was set by winMsgProc.
        bool noFurther = false;
        i64 r = winMsgProc(appGetWindow(), message, wParam, lParam, &noFurther, nullptr);
        return {message, r, noFurther};
    }
};

TEST_F(WinWindow, MessageTable) {
    struct Case { u32 message; u64 wParam; i64 lParam; i64 result; bool noFurther; };
    // WM_HOTKEY carries the modifiers in the low half of lParam and the key code in the high half:
    // 1 and 0x73 give 0x730001.
    const i64 altF4 = static_cast<i64>(MOD_ALT | (VK_F4 << 16));
    const Case cases[] = {
        {WM_PAINT, 0, 0, 0, false},                           // outside a wait the window paints
        {WM_HOTKEY, 0, altF4, 1, true},                       // Alt+F4 does nothing
        {WM_HOTKEY, 0, static_cast<i64>(VK_F4 << 16), 0, false},
        {WM_HOTKEY, 0, static_cast<i64>(MOD_ALT | (0x74u << 16)), 0, false},  // Alt+F5
        {WM_CHAR, 'q', 0, 1, true},
        {WM_KEYDOWN, 'Q', 0, 0, false},
        {WM_CLOSE, 0, 0, 0, false},
    };
    for (const Case& c : cases) {
        SeenMessage s = send(c.message, c.wParam, c.lParam);
        EXPECT_EQ(s.result, c.result) << std::hex << c.message << " " << c.lParam;
        EXPECT_EQ(s.noFurther, c.noFurther) << std::hex << c.message << " " << c.lParam;
    }
    EXPECT_EQ(winCharQueuePop(), static_cast<u32>('q'));  // the character went to the queue
    EXPECT_EQ(winCharQueuePop(), 0u);
}

TEST_F(WinWindow, FocusPausesAndResumesTheFrameworkAndTheDevices) {
    ASSERT_EQ(CreateInput(), HR_OK);
    struct Step { u64 wParam; u8 active; bool acquired; bool paused; };
    // The rows run in order on the same state. Two losses followed by a single gain must end
    // unpaused, so a repeated loss may not stack a second pause.
    const Step steps[] = {
        {0, 0, false, true},   // focus lost: devices let go, time and rendering stop
        {0, 0, false, true},   // lost again: nothing more happens
        {1, 1, true, false},   // back: both resume
        {1, 1, true, false},   // gained again: nothing more happens
    };
    for (const Step& s : steps) {
        SeenMessage m = send(WM_ACTIVATEAPP, s.wParam);
        EXPECT_EQ(m.result, 0);
        EXPECT_FALSE(m.noFurther);
        EXPECT_EQ(g_activeFlag, s.active) << s.wParam;
        EXPECT_EQ(g_keyboard->acquired(), s.acquired) << s.wParam;
        EXPECT_EQ(g_mouse->acquired(), s.acquired) << s.wParam;
        EXPECT_EQ(appIsRenderingPaused(), s.paused) << s.wParam;
        EXPECT_EQ(appIsTimePaused(), s.paused) << s.wParam;
    }
}

TEST_F(WinWindow, FocusChangesWithoutAMouse) {
    inputSetMousePresent(false);
    ASSERT_EQ(CreateInput(), HR_OK);
    ASSERT_EQ(g_mouse, nullptr);
    // With g_mouse null the focus handler must pass over the mouse and still release and reacquire
    // the keyboard.
    send(WM_ACTIVATEAPP, 0);
    EXPECT_FALSE(g_keyboard->acquired());
    send(WM_ACTIVATEAPP, 1);
    EXPECT_TRUE(g_keyboard->acquired());
    EXPECT_FALSE(appIsRenderingPaused());
}

TEST_F(WinWindow, KeyboardHookSwallowsAltF4OnlyWhileActive) {
    struct Case { i32 code; u32 vk; u32 flags; u8 active; i64 result; };
    // The first row meets all four conditions: an action, F4, Alt held and the game active. Each
    // later row breaks exactly one of them, and the hook then returns 0.
    const Case cases[] = {
        {HC_ACTION, VK_F4, LLKHF_ALTDOWN, 1, 1},
        {HC_ACTION, VK_F4, LLKHF_ALTDOWN, 0, 0},  // inactive: passed on
        {HC_ACTION, VK_F4, 0, 1, 0},
        {HC_ACTION, 0x74, LLKHF_ALTDOWN, 1, 0},
        {3, VK_F4, LLKHF_ALTDOWN, 1, 0},          // not an action
    };
    for (const Case& c : cases) {
        g_activeFlag = c.active;
        HostKeyboardEvent ev = {c.vk, 0x3E, c.flags, 0, 0};
        EXPECT_EQ(winKeyboardHook(c.code, WM_SYSKEYDOWN, reinterpret_cast<i64>(&ev)), c.result)
            << c.code << " " << c.vk << " " << c.flags << " " << int{c.active};
    }
}

TEST_F(WinWindow, WaitWhileInactiveDispatchesUntilActiveAndStopsPainting) {
    // The wait runs on this thread, so what ends it must be queued beforehand: WM_ACTIVATEAPP with
    // 1 sets g_activeFlag. The loop stops there, and the WM_CHAR behind it stays queued, which is
    // the count of 1 below.
    g_activeFlag = 0;
    HostWindow* w = appGetWindow();
    hostPostMessage(w, WM_PAINT, 0, 0);
    hostPostMessage(w, WM_ACTIVATEAPP, 1, 0);
    hostPostMessage(w, WM_CHAR, 'z', 0);  // left for the message loop
    winWaitWhileInactive();
    EXPECT_EQ(g_activeFlag, 1);
    ASSERT_EQ(g_seen.size(), 2u);
    EXPECT_EQ(g_seen[0].message, WM_PAINT);
    EXPECT_TRUE(g_seen[0].noFurther);  // nothing paints over the waiting loop's own frames
    EXPECT_EQ(g_seen[1].message, WM_ACTIVATEAPP);
    EXPECT_EQ(hostQueuedMessageCount(), 1u);
    // Once the wait is over, painting goes through again.
    EXPECT_FALSE(send(WM_PAINT, 0).noFurther);
}

TEST_F(WinWindow, WaitWhileInactiveKeepsAQuitForTheMessageLoop) {
    g_activeFlag = 0;
    // No activation is queued, so the quit alone has to end the wait. It must still be in the
    // queue afterwards with its exit code 7 in wParam, or the message loop would never learn of
    // it.
    hostPostQuitMessage(7);
    winWaitWhileInactive();
    HostMsg m;
    ASSERT_TRUE(hostPeekMessage(&m, true));
    EXPECT_EQ(m.message, WM_QUIT);
    EXPECT_EQ(m.wParam, 7u);
}

TEST_F(WinWindow, CreateInputOpensBothDevicesAsTheGameNeedsThem) {
    ASSERT_EQ(CreateInput(), HR_OK);
    ASSERT_NE(g_dinput, nullptr);
    ASSERT_NE(g_keyboard, nullptr);
    ASSERT_NE(g_mouse, nullptr);
    // The levels are sums of flag bits: 0x16 is 0x02 + 0x04 + 0x10, and 0x05 is 0x01 + 0x04, in
    // the order the notes beside them name.
    EXPECT_EQ(g_keyboard->cooperativeLevel(), 0x16u);  // non-exclusive, foreground, no Windows key
    EXPECT_EQ(g_mouse->cooperativeLevel(), 0x05u);     // exclusive, foreground
    EXPECT_TRUE(g_keyboard->acquired());
    EXPECT_TRUE(g_mouse->acquired());
}

TEST_F(WinWindow, CreateInputWithoutAMouseStillSucceeds) {
    inputSetMousePresent(false);
    // A missing mouse is tolerated and g_mouse stays null, so code that uses it must check; a
    // keyboard that cannot be acquired is returned as an error.
    EXPECT_EQ(CreateInput(), HR_OK);
    EXPECT_EQ(g_mouse, nullptr);
    EXPECT_TRUE(g_keyboard->acquired());
}

TEST_F(WinWindow, CreateInputFailsWhenTheKeyboardCannotBeAcquired) {
    inputSetForeground(false);  // started behind another application
    HResult hr = CreateInput();
    EXPECT_TRUE(hrFailed(hr));
    EXPECT_EQ(hr, HR_INPUT_OTHERAPPHASPRIO);
    EXPECT_EQ(g_mouse, nullptr);  // the mouse is never tried
}

// ---- Accessibility keys and the language -----------------------------------------------------

TEST(ShortcutKeys, HotKeysOffWhileRunningAndBackAfterwards) {
    hostResetAccessibility();
    // A user who turned sticky keys on and keeps some flags of their own.
    const u32 userFlags = ACCESS_FLAG_ON | ACCESS_FLAG_AVAILABLE | ACCESS_FLAG_HOTKEY | 0x40;
    // A record starts with its size in bytes, here 8, followed by the flags word at offset 4.
    u32 sticky[2] = {8, userFlags};
    ASSERT_TRUE(hostSetAccessibility(HOST_ACCESS_STICKYKEYS, sticky, 8));
    // Taken after the user's flags are set and before anything is disabled: this is the state that
    // winRestoreShortcutKeys has to bring back byte for byte.
    u8 before[HOST_ACCESS_COUNT][28] = {};
    for (u32 k = 0; k < HOST_ACCESS_COUNT; ++k) {
        auto kind = static_cast<HostAccessKind>(k);
        ASSERT_TRUE(hostGetAccessibility(kind, before[k], hostAccessRecordSize(kind)));
    }
    winDisableShortcutKeys();
    for (u32 k = 0; k < HOST_ACCESS_COUNT; ++k) {
        auto kind = static_cast<HostAccessKind>(k);
        u8 now[28] = {};
        ASSERT_TRUE(hostGetAccessibility(kind, now, hostAccessRecordSize(kind)));
        u32 was, is;
        std::memcpy(&was, before[k] + 4, 4);
        std::memcpy(&is, now + 4, 4);
        // The shortcut goes even for a feature that is switched on: of the sticky keys flags,
        // ACCESS_FLAG_ON and 0x40 stay.
        EXPECT_EQ(is, was & ~(ACCESS_FLAG_AVAILABLE | ACCESS_FLAG_HOTKEY)) << k;  // only bits 1 and 2 go
        EXPECT_EQ(std::memcmp(now, before[k], 4), 0) << k;
    }
    winRestoreShortcutKeys();
    for (u32 k = 0; k < HOST_ACCESS_COUNT; ++k) {
        auto kind = static_cast<HostAccessKind>(k);
        u8 now[28] = {};
        ASSERT_TRUE(hostGetAccessibility(kind, now, hostAccessRecordSize(kind)));
        EXPECT_EQ(std::memcmp(now, before[k], hostAccessRecordSize(kind)), 0) << k;
    }
    hostResetAccessibility();
}

TEST(Language, IndexFromTheUserLanguage) {
    const char* vars[] = {"LC_ALL", "LC_MESSAGES", "LANG"};
    std::string saved[3];
    // Keeps an unset variable apart from an empty one, so that the restore can unset it again.
    bool had[3];
    for (int i = 0; i < 3; ++i) {
        const char* v = std::getenv(vars[i]);
        had[i] = v != nullptr;
        if (v) saved[i] = v;
    }
    struct Case { const char* locale; i32 index; };
    // British English is 0 and other English 1, which is also the fallback for locales without an
    // index of their own, such as nl_NL and C. For French the country makes no difference.
    const Case cases[] = {
        {"en_GB.UTF-8", 0}, {"en_US.UTF-8", 1}, {"en_AU", 1}, {"fr_FR", 2}, {"fr_CA", 2}, {"de_AT", 3},
        {"it_IT", 4}, {"es_ES", 5}, {"nl_NL", 1}, {"ja_JP", 1}, {"C", 1},
    };
    for (const Case& c : cases) {
        setenv("LC_ALL", c.locale, 1);
        EXPECT_EQ(winUserLanguage(), c.index) << c.locale;
    }
    for (int i = 0; i < 3; ++i) {
        if (had[i]) setenv(vars[i], saved[i].c_str(), 1);
        else unsetenv(vars[i]);
    }
}

}  // namespace
