// Level population: placing what the descriptor names.
#pragma once
#include "core/types.h"

void lvPlaceLevel(i32 full);  // full = 1 when no checkpoint is being restored
