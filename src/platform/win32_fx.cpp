#include "platform/win32_fx.h"

void fxInit() {}
void fxOnResetDevice() {}
void fxOnLostDevice() {}
void fxReleaseAll() {}
