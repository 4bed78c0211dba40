// Pointing a character at its target again after something let go of it.
#pragma once
#include "core/types.h"

struct PropRecord;

void aiReturnToTarget(PropRecord* chr, i32 arg);
