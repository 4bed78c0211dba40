// Win32 entry and window: start-up, the message callback, the keyboard hook, the
// accessibility keys, the command line, the typed-character queue and the language.
#pragma once
#include "host/result.h"

struct HostWindow;
class InputSystem;
class InputDevice;

int WinMain(void* instance, void* prevInstance, char* commandLine, int showCommand);
HResult CreateInput();
i64 winMsgProc(HostWindow* window, u32 message, u64 wParam, i64 lParam, bool* noFurtherProcessing,
               void* user);
i64 winKeyboardHook(i32 code, u64 wParam, i64 lParam);
void winDisableShortcutKeys();
void winRestoreShortcutKeys();
// Splits at single spaces into a fresh array (entry 0 unused); the texts live in one
// copy of the line. Free both with winFreeCommandLine.
void winSplitCommandLine(const char* commandLine, int* outCount, char*** outArgs);
void winFreeCommandLine(char** args);
void winWaitWhileInactive();

constexpr int CHAR_QUEUE_SIZE = 16;
void winCharQueuePush(u32 code);
u32 winCharQueuePop();  // letters, backspace, space and return; anything else reads as 0
void winCharQueueClear();

i32 winUserLanguage();  // 0..5, the string table's language

extern u8 g_activeFlag;  // 1 while the application is the active one
extern i32 winLanguage;  // 0..5, or -1 before a language is chosen
extern InputSystem* g_dinput;
extern InputDevice* g_keyboard;
extern InputDevice* g_mouse;  // null when the machine has no mouse
