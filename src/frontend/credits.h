// The credits (level 104).
#pragma once
#include "core/types.h"

void creditsResetAfter();
void creditsTick();
void creditsDraw();
