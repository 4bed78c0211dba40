// Block and texture streaming of the background level.
#pragma once
#include "core/types.h"

void bgStreamLoadLevelStart();
void bgStreamBlockPrecacheLevel();
