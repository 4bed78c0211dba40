// Cupboards: the object type registration and the level's cupboard rows.
#pragma once
#include "core/types.h"

void cupboardMake();
void cupboardAlloc();   // prop reset: the 20 rows from level memory
void cupboardReset();   // prop restart: the rows and their count cleared
