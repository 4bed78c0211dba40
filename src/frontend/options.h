// Options and settings of the front end.
#pragma once
#include "core/types.h"
#include "platform/win32_frame.h"

extern DisplayMode g_optionsPendingMode;   // the display screen's mode before it is accepted
extern u32 g_optionsChanged;               // a profile setting was edited since the options opened

// The main menu's options item: nothing changed yet, the options screen opens.
void optionsEnterFromMenu();
// A profile was loaded or made: its sound, language and key settings take effect.
void optionsApplyProfile();
