// Process, window messages and operating-system services of the host.
//
// The backend (ORVANE_HOST: "sdl" by default, "null" for tests) is chosen by hostInit.
#pragma once
#include "core/types.h"

enum HostBackendKind { HOST_BACKEND_SDL = 0, HOST_BACKEND_NULL = 1 };

// Process start: picks the backend and keeps the command line (argv[1..] joined by
// single spaces, as the game receives it). Safe to call again; later calls only
// re-read the backend choice.
void hostInit(int argc, char** argv);
HostBackendKind hostBackend();
const char* hostCommandLine();
void* hostInstance();  // the process instance handle the game passes back to the host

// ---- Window messages ------------------------------------------------------------
constexpr u32 WM_NULL        = 0x0000;
constexpr u32 WM_DESTROY     = 0x0002;
constexpr u32 WM_SIZE        = 0x0005;
constexpr u32 WM_ACTIVATE    = 0x0006;
constexpr u32 WM_PAINT       = 0x000F;
constexpr u32 WM_CLOSE       = 0x0010;
constexpr u32 WM_QUIT        = 0x0012;
constexpr u32 WM_ACTIVATEAPP = 0x001C;
constexpr u32 WM_KEYDOWN     = 0x0100;
constexpr u32 WM_KEYUP       = 0x0101;
constexpr u32 WM_CHAR        = 0x0102;
constexpr u32 WM_SYSKEYDOWN  = 0x0104;
constexpr u32 WM_SYSKEYUP    = 0x0105;
constexpr u32 WM_HOTKEY      = 0x0312;

constexpr u32 MOD_ALT = 0x0001;  // hot-key modifier bits in the low word of lParam
constexpr u32 VK_F4 = 0x73;

struct HostWindow;  // opaque; one per process
typedef i64 (*HostWndProc)(HostWindow* window, u32 message, u64 wParam, i64 lParam);

struct HostMsg {
    HostWindow* window;
    u32 message;
    u64 wParam;
    i64 lParam;
};

// The window is created by the application framework (host/app.h).
HostWindow* hostCreateWindow(const char* title, i32 width, i32 height, HostWndProc proc);
void hostDestroyWindow(HostWindow* window);
void hostSetWindowSize(HostWindow* window, i32 width, i32 height, bool fullScreen);

// Takes the next message; events of the backend are turned into messages first.
bool hostPeekMessage(HostMsg* out, bool remove);
void hostTranslateMessage(const HostMsg* msg);  // key-down messages also queue WM_CHAR
i64 hostDispatchMessage(const HostMsg* msg);
void hostPostMessage(HostWindow* window, u32 message, u64 wParam, i64 lParam);
void hostPostQuitMessage(i32 exitCode);
i64 hostDefWindowProc(HostWindow* window, u32 message, u64 wParam, i64 lParam);

// ---- Low-level keyboard hook ----------------------------------------------------
constexpr i32 WH_KEYBOARD_LL = 13;
constexpr i32 HC_ACTION = 0;
constexpr u32 LLKHF_ALTDOWN = 0x20;

struct HostKeyboardEvent {  // what lParam of a low-level keyboard hook points at
    u32 vkCode;
    u32 scanCode;
    u32 flags;
    u32 time;
    u64 extraInfo;
};
typedef i64 (*HostHookProc)(i32 code, u64 wParam, i64 lParam);
struct HostHook;
HostHook* hostSetWindowsHook(i32 idHook, HostHookProc proc, void* instance, u32 threadId);
i64 hostCallNextHook(HostHook* hook, i32 code, u64 wParam, i64 lParam);
// Runs the installed low-level keyboard hooks for one key event (backends and tests);
// true when a hook swallowed it.
bool hostRunKeyboardHooks(u32 message, const HostKeyboardEvent* ev);

// ---- Time -----------------------------------------------------------------------
void hostSleep(u32 milliseconds);
u32 hostTickCount();  // milliseconds since an arbitrary start
bool hostQueryPerformanceCounter(i64* count);
bool hostQueryPerformanceFrequency(i64* frequency);
u64 hostReadTimeStampCounter();
u32 hostCpuFeatureFlags();  // the processor's standard feature flags (bit 4: time-stamp counter)

// ---- Debugger output ------------------------------------------------------------
void hostDebugOutput(const char* text);  // standard error

// ---- Registry (read only) -------------------------------------------------------
// Values come from "registry.txt" beside the configuration file (the working folder),
// lines of  ROOT\path\to\key\ValueName=value  with ROOT one of HKLM, HKCU.
enum HostRegRoot { HOST_HKEY_LOCAL_MACHINE = 0, HOST_HKEY_CURRENT_USER = 1 };
bool hostRegReadDword(HostRegRoot root, const char* key, const char* value, u32* out);
bool hostRegReadString(HostRegRoot root, const char* key, const char* value, char* out, u32 size);

// ---- Accessibility shortcut keys (kept in-process) -------------------------------
enum HostAccessKind {
    HOST_ACCESS_STICKYKEYS = 0,   //  8-byte record: size, flags
    HOST_ACCESS_FILTERKEYS,       // 24 bytes
    HOST_ACCESS_TOGGLEKEYS,       //  8 bytes
    HOST_ACCESS_HIGHCONTRAST,     // 12 bytes: size, flags, scheme name
    HOST_ACCESS_MOUSEKEYS,        // 28 bytes
    HOST_ACCESS_COUNT
};
constexpr u32 ACCESS_FLAG_ON        = 0x01;
constexpr u32 ACCESS_FLAG_AVAILABLE = 0x02;
constexpr u32 ACCESS_FLAG_HOTKEY    = 0x04;
u32 hostAccessRecordSize(HostAccessKind kind);
// Both copy `size` bytes (which must equal the record's size) and fail otherwise.
bool hostGetAccessibility(HostAccessKind kind, void* record, u32 size);
bool hostSetAccessibility(HostAccessKind kind, const void* record, u32 size);

// ---- User language --------------------------------------------------------------
// Language identifiers: primary language in the low 10 bits, sub-language above.
constexpr u16 LANG_GERMAN = 0x07, LANG_ENGLISH = 0x09, LANG_SPANISH = 0x0A,
              LANG_FRENCH = 0x0C, LANG_ITALIAN = 0x10, LANG_DUTCH = 0x13;
constexpr u16 SUBLANG_ENGLISH_US = 0x01, SUBLANG_ENGLISH_UK = 0x02;
inline u16 langPrimary(u16 id) { return id & 0x3FF; }
inline u16 langSub(u16 id) { return id >> 10; }
inline u16 langMake(u16 primary, u16 sub) { return static_cast<u16>(sub << 10 | primary); }
// From the locale (LC_ALL, LC_MESSAGES, LANG); "C" and unknown names read as English (US).
u16 hostUserDefaultLangId();
u16 hostSystemDefaultLangId();
// Parses a locale name such as "en_GB.UTF-8" (exposed for tests).
u16 hostLangIdFromLocale(const char* name);
