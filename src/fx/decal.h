// Decals: their level hooks.
#pragma once
#include "core/types.h"

void decalResetAfter();
void decalRestartAfter();
void decalUpdate();
void decalLevelEnd();
