// Level 60's power hook: the player comments on running out of energy and on refused presses.
#pragma once
#include "core/types.h"

// code 0: the energy ran out; code 1: a press was refused.
void lvPowerHook(i32 code);
