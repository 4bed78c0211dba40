// Dynamic lights: their level hooks and pass.
#pragma once
#include "core/types.h"

void dynlightLevelReset();
void dynlightLevelRestart();
void dynlightDraw();
