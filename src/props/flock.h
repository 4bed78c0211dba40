// Flocking creatures: the level's agent pool.
#pragma once
#include "core/types.h"

void flockPoolAlloc();  // the start of a level: the pool from level memory
void flockPoolReset();  // prop restart: the pool and its count cleared
