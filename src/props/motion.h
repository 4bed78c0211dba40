// Rigid-body motion: its level hooks.
#pragma once
#include "core/types.h"

void motionLevelReset();
void motionLevelRestart();
