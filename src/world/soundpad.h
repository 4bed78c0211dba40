// Sound pads: their level hooks.
#pragma once
#include "core/types.h"

void soundPadReset();
void soundPadUpdate();
void soundPadLevelEnd();
