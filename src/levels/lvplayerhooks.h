// What the player asks of the per-level code.
#pragma once
#include "core/types.h"

struct PropRecord;

bool lvTrainingHasStage();                      // a training stage runs (level 67)
void lvPlayerBodyHook(i32 level, PropRecord* body);  // a body near the player (levels 61, 68, 78)
