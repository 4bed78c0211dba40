// Screen effects: their level hooks and passes.
#pragma once
#include "core/types.h"

void screenfxUpdate();
void screenfxResetAfter();
void screenfxDraw();
void screenfxDrawLate();
void screenfxDrawOverlay();
