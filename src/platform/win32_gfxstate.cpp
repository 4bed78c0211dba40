#include "platform/win32_gfxstate.h"

void gfxstateApplyAll() {}
