// Win32 entry and window: start-up, the message callback, the keyboard hook, the
// accessibility keys, the command line, the typed-character queue and the language.
#pragma once
#include "core/types.h"

int WinMain(void* instance, void* prevInstance, char* commandLine, int showCommand);
