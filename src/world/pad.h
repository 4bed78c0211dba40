// Pads: their level hooks.
#pragma once
#include "core/types.h"

void padPreload();
void padLevelReset();
void padRestartReset();
void padLevelEnd();
