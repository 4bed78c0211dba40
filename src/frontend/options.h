// Options and settings of the front end.
#pragma once
#include "core/types.h"
#include "platform/win32_frame.h"

extern DisplayMode g_optionsPendingMode;   // the display screen's mode before it is accepted
