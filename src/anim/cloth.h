// Cloth: its level hooks.
#pragma once
#include "core/types.h"

void clothLevelReset();
void clothLevelRestart();
void clothPreload();
void clothReset();  // empties the level's cloth list
