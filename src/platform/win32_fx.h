// Effect files.
#pragma once

void fxInit();
void fxOnResetDevice();
void fxOnLostDevice();
void fxReleaseAll();
