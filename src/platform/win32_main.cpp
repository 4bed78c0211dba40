/*
 * Brings the game up on Windows, runs its message loop and lets go of the input devices at the
 * end. WinMain reads the settings, registers the callbacks, creates window, device and input in
 * that order, calls bossMain and then loops: a waiting message is dispatched, otherwise a frame is
 * drawn. winMsgProc turns messages into shared state: g_activeFlag, which the keyboard hook and
 * winWaitWhileInactive read, and the queue of typed characters. The accessibility shortcuts are
 * switched off through a changed copy of their settings, and the destructor of a static object
 * puts the saved ones back.
 */
#include "platform/win32_main.h"

#include "boss/boss.h"
#include "core/gamesetup.h"
#include "host/app.h"
#include "host/input.h"
#include "host/win.h"
#include "platform/win32_cfg.h"
#include "platform/win32_frame.h"
#include "platform/win32_log.h"

#include <cstdlib>
#include <cstring>

#define TRACE() logPrintf("%s:%d\n", "win32_main.cpp", __LINE__)

// Starts at 1, so a first WM_ACTIVATEAPP with wParam 1 is no change of state and does not call
// bossActivated.
u8 g_activeFlag = 1;
i32 winLanguage = -1;  // none chosen yet: the game's main or the boot sequence chooses
InputSystem* g_dinput;
InputDevice* g_keyboard;
InputDevice* g_mouse;

namespace {

// Set while winWaitWhileInactive pumps messages; winMsgProc then stops further handling of
// WM_PAINT.
u8 s_inWait;
HostHook* s_keyboardHook;

// First in, first out: codes[0] is the oldest entry, and entries from count on are stale.
struct TypedCharQueue {
    u32 codes[CHAR_QUEUE_SIZE];
    i32 count;
} s_chars;

// The accessibility settings as they were before start-up; put back at process exit,
// also after an early return from WinMain.
struct ShortcutKeySave {
    struct Entry {
        // Raw settings record: a u32 size, then a u32 of flags, then the rest, which is carried
        // along unread.
        u8 record[28];
        u8 saved;
    } entries[HOST_ACCESS_COUNT];
    ~ShortcutKeySave() { winRestoreShortcutKeys(); }
} s_shortcutKeys;

}  // namespace

// Needs the window from appCreateWindow, because the cooperative levels are set on it. A keyboard
// failure ends start-up; a mouse failure is not reported to the caller.
HResult CreateInput() {
    HResult hr = inputCreate(hostInstance(), INPUT_VERSION, &g_dinput);
    if (hrFailed(hr)) return hr;
    hr = g_dinput->CreateDevice(INPUT_SYSKEYBOARD, &g_keyboard);
    if (hrFailed(hr)) return hr;
    hr = g_keyboard->SetDataFormat(INPUT_FORMAT_KEYBOARD);
    if (hrFailed(hr)) return hr;
    hr = g_keyboard->SetCooperativeLevel(appGetWindow(),
                                         INPUT_COOP_NONEXCLUSIVE | INPUT_COOP_FOREGROUND | INPUT_COOP_NOWINKEY);
    if (hrFailed(hr)) return hr;
    hr = g_keyboard->Acquire();
    if (hrFailed(hr)) return hr;

    // A machine without a mouse is fine: every mouse step skips a null mouse.
    bool mouseOk = hrSucceeded(g_dinput->CreateDevice(INPUT_SYSMOUSE, &g_mouse)) &&
                   hrSucceeded(g_mouse->SetDataFormat(INPUT_FORMAT_MOUSE)) &&
                   hrSucceeded(g_mouse->SetCooperativeLevel(appGetWindow(),
                                                            INPUT_COOP_EXCLUSIVE | INPUT_COOP_FOREGROUND)) &&
                   hrSucceeded(g_mouse->Acquire());
    // A mouse that was created but failed a later step is dropped, so a non-null g_mouse has
    // passed all the steps.
    if (!mouseOk && g_mouse) {
        g_mouse->Release();
        g_mouse = nullptr;
    }
    return HR_OK;
}

i64 winMsgProc(HostWindow*, u32 message, u64 wParam, i64 lParam, bool* noFurtherProcessing, void*) {
    switch (message) {
    case WM_PAINT:
        if (s_inWait) *noFurtherProcessing = true;
        return 0;
    case WM_HOTKEY:
        // The low word of lParam holds the modifiers and the high word the key: Alt+F4 arrives as
        // 0x00730001. Returning 1 with further processing off swallows it.
        if ((lParam & MOD_ALT) && ((static_cast<u64>(lParam) >> 16) & 0xFFFF) == VK_F4) {
            *noFurtherProcessing = true;
            return 1;
        }
        return 0;
    case WM_CHAR:
        winCharQueuePush(static_cast<u32>(wParam));
        *noFurtherProcessing = true;
        return 1;
    case WM_ACTIVATEAPP: {
        // Kept before the flag is overwritten, so the code below acts on a change only and a
        // repeated message does not pause twice.
        u8 wasActive = g_activeFlag;
        g_activeFlag = static_cast<u8>(wParam);
        if (g_activeFlag) {
            if (g_keyboard) g_keyboard->Acquire();
            if (g_mouse) g_mouse->Acquire();
        } else {
            if (g_keyboard) g_keyboard->Unacquire();
            if (g_mouse) g_mouse->Unacquire();
        }
        if (wParam == 1 && !wasActive) {
            bossActivated();
            appPause(false, false);
        } else if (wParam != 1 && wasActive) {
            bossDeactivated();
            appPause(true, true);
        }
        return 0;
    }
    default:
        return 0;
    }
}

// Swallows Alt+F4 by returning 1 instead of passing it on. The hook is installed for the whole
// desktop, so g_activeFlag is tested to leave the key to other applications while this one is
// inactive.
i64 winKeyboardHook(i32 code, u64 wParam, i64 lParam) {
    if (code == HC_ACTION) {
        const auto* ev = reinterpret_cast<const HostKeyboardEvent*>(lParam);
        if (ev->vkCode == VK_F4 && (ev->flags & LLKHF_ALTDOWN) && g_activeFlag) return 1;
    }
    return hostCallNextHook(s_keyboardHook, code, wParam, lParam);
}

void winDisableShortcutKeys() {
    for (int k = 0; k < HOST_ACCESS_COUNT; ++k) {
        auto kind = static_cast<HostAccessKind>(k);
        ShortcutKeySave::Entry& e = s_shortcutKeys.entries[k];
        u32 size = hostAccessRecordSize(kind);
        std::memset(e.record, 0, sizeof e.record);
        // The system call expects the record to state its own size in the first field.
        std::memcpy(e.record, &size, sizeof size);
        // A kind that can't be read keeps saved at 0, so it is neither changed here nor restored
        // later.
        if (!hostGetAccessibility(kind, e.record, size)) continue;
        e.saved = 1;
        // Only this copy is altered; e.record must stay as read, since the restore writes it back.
        u8 off[sizeof e.record];
        std::memcpy(off, e.record, sizeof off);
        u32 flags;
        std::memcpy(&flags, off + 4, sizeof flags);
        flags &= ~(ACCESS_FLAG_AVAILABLE | ACCESS_FLAG_HOTKEY);
        std::memcpy(off + 4, &flags, sizeof flags);
        hostSetAccessibility(kind, off, size);
    }
}

void winRestoreShortcutKeys() {
    for (int k = 0; k < HOST_ACCESS_COUNT; ++k) {
        ShortcutKeySave::Entry& e = s_shortcutKeys.entries[k];
        if (!e.saved) continue;
        auto kind = static_cast<HostAccessKind>(k);
        hostSetAccessibility(kind, e.record, hostAccessRecordSize(kind));
    }
}

// For "a b" the count is 3 and the array has 5 slots: null, "a", "b", null, and the copy of the
// line. An empty or null line gives a count of 1.
void winSplitCommandLine(const char* commandLine, int* outCount, char*** outArgs) {
    char* copy = strdup(commandLine ? commandLine : "");
    size_t words = 0;
    for (const char* p = copy; *p;) {
        while (*p && static_cast<signed char>(*p) <= 32) ++p;
        if (!*p) break;
        ++words;
        while (*p && *p != ' ') ++p;
    }
    // Slot 0, the words, a null terminator, and the copy of the line the words point into.
    char** args = static_cast<char**>(std::calloc(words + 3, sizeof(char*)));
    int count = 1;
    for (char* p = copy;;) {
        while (*p && static_cast<signed char>(*p) <= 32) ++p;
        if (!*p) break;
        args[count++] = p;
        while (*p && *p != ' ') ++p;
        if (!*p) break;
        *p++ = 0;
    }
    args[words + 2] = copy;
    *outCount = count;
    *outArgs = args;
}

void winFreeCommandLine(char** args) {
    if (!args) return;
    // Starts at 1 because slot 0 is null. The first null after the words marks their end, and the
    // slot behind it holds the copy, so callers must not null an entry.
    size_t n = 1;
    while (args[n]) ++n;
    std::free(args[n + 1]);
    std::free(args);
}

// Blocks until a dispatched WM_ACTIVATEAPP sets g_activeFlag, or a quit arrives. Messages are not
// translated here, so keys pressed meanwhile add no typed characters.
void winWaitWhileInactive() {
    s_inWait = 1;
    for (;;) {
        HostMsg msg;
        if (hostPeekMessage(&msg, true)) {
            if (msg.message == WM_QUIT) {
                // Leave the quit for the message loop instead of losing it here.
                hostPostQuitMessage(static_cast<i32>(msg.wParam));
                break;
            }
            hostDispatchMessage(&msg);
        }
        if (g_activeFlag) break;
        hostSleep(50);
    }
    s_inWait = 0;
}

void winCharQueuePush(u32 code) {
    // A full queue drops the new code and keeps the older ones.
    if (s_chars.count < CHAR_QUEUE_SIZE) s_chars.codes[s_chars.count++] = code;
}

// Removes the oldest code even when the filter rejects it: after '5' and 'a' were pushed, the
// first call gives 0 and the second 'a'. A 0 therefore does not prove the queue empty.
u32 winCharQueuePop() {
    if (s_chars.count <= 0) return 0;
    u32 code = s_chars.codes[0];
    std::memmove(s_chars.codes, s_chars.codes + 1, sizeof(u32) * static_cast<size_t>(s_chars.count - 1));
    --s_chars.count;
    bool letter = (code >= 'A' && code <= 'Z') || (code >= 'a' && code <= 'z');
    if (letter || code == 8 || code == 32 || code == 13) return code;
    return 0;
}

void winCharQueueClear() { s_chars.count = 0; }

i32 winUserLanguage() {
    u16 id = hostUserDefaultLangId();
    hostSystemDefaultLangId();
    switch (langPrimary(id)) {
    case LANG_GERMAN: return 3;
    // British English is 0; other English shares 1 with the languages not listed.
    case LANG_ENGLISH: return langSub(id) == SUBLANG_ENGLISH_UK ? 0 : 1;
    case LANG_SPANISH: return 5;
    case LANG_FRENCH: return 2;
    case LANG_ITALIAN: return 4;
    default: return 1;
    }
}

int WinMain(void* instance, void*, char* commandLine, int) {
    // Matches the text anywhere in the command line, not just as a separate word.
    if (std::strstr(commandLine, "-log")) {
        logOpen("orvane_pc.log", 32768);
        g_log.enabled = 1;
        logPrintf("version:%s %s\n", __DATE__, __TIME__);
        logPrintf("%s\n", commandLine);
    }
    TRACE();
    cfgLoad("orvane.cfg");
    winLoadSettings();
    g_currentMode = {g_scrWidth, g_scrHeight, g_scrHz};
    TRACE();

    appInit(false, false, false);
    // Registered before the window and device exist, so that the callbacks are in place when these
    // are created.
    appSetCallbackDeviceCreated(winOnDeviceCreated);
    appSetCallbackDeviceReset(winOnDeviceReset);
    appSetCallbackDeviceLost(winOnDeviceLost);
    appSetCallbackDeviceDestroyed(winOnDeviceDestroyed);
    appSetCallbackFrameRender(winOnFrameRender);
    appSetCallbackMsgProc(winMsgProc);
    TRACE();
    appCreateWindow("Orvane", instance, nullptr, nullptr, -1, -1);
    TRACE();

    AppDeviceSettings wanted = {};
    wanted.adapterOrdinal = 0;
    wanted.deviceType = GFX_DEVTYPE_HAL;
    wanted.behaviorFlags = GFX_CREATE_MIXED_VERTEXPROCESSING;
    wanted.pp.backBufferWidth = static_cast<u32>(g_currentMode.width);
    wanted.pp.backBufferHeight = static_cast<u32>(g_currentMode.height);
    wanted.pp.backBufferFormat = GFXFMT_A8R8G8B8;
    wanted.pp.windowed = 0;
    wanted.pp.fullScreenRefreshRate = static_cast<u32>(g_currentMode.refresh);
    // The resolution may move to the closest one on offer; the other options set here ask for the
    // wanted values to be kept.
    AppMatchOptions match = {};
    match.windowed = APP_MT_PRESERVE_INPUT;
    match.vertexProcessing = APP_MT_PRESERVE_INPUT;
    match.backBufferFormat = APP_MT_PRESERVE_INPUT;
    match.refreshRate = APP_MT_PRESERVE_INPUT;
    match.resolution = APP_MT_CLOSEST_TO_INPUT;
    AppDeviceSettings valid = wanted;
    appFindValidDeviceSettings(&valid, &wanted, &match);
    TRACE();
    appCreateDeviceFromSettings(&valid, true);
    TRACE();

    logPrintf("settings %s\n", appDeviceSettingsText(&valid));
    logPrintf("CreateInput\n");
    if (hrFailed(CreateInput())) return 1;
    TRACE();

    int argc = 0;
    char** argv = nullptr;
    // bossMain gets the words from index 1; argv[0] is null.
    winSplitCommandLine(commandLine, &argc, &argv);
    logPrintf("main\n");
    bossMain(argc, argv);
    logPrintf("------------------------\n");

    winDisableShortcutKeys();
    TRACE();
    // Thread 0 makes the hook global. The system calls it through this thread's message loop,
    // which starts right below.
    s_keyboardHook = hostSetWindowsHook(WH_KEYBOARD_LL, winKeyboardHook, instance, 0);
    TRACE();

    // Messages go first: a frame is drawn only when the queue is empty.
    for (;;) {
        HostMsg msg;
        if (hostPeekMessage(&msg, true)) {
            if (msg.message == WM_QUIT) break;
            hostTranslateMessage(&msg);
            hostDispatchMessage(&msg);
        } else {
            appRender3DEnvironment();
        }
    }

    g_gameRestart = 0;
    logPrintf("Shutdown\n");
    // The pointers are nulled after the release, so a late WM_ACTIVATEAPP skips the devices.
    if (g_keyboard) {
        g_keyboard->Unacquire();
        g_keyboard->Release();
        g_keyboard = nullptr;
    }
    if (g_mouse) {
        g_mouse->Unacquire();
        g_mouse->Release();
        g_mouse = nullptr;
    }
    return 0;
}
