// Cloth: its level hooks.
#pragma once
#include "core/types.h"

void clothLevelReset();
void clothLevelRestart();
void clothPreload();
void clothReset();  // empties the level's cloth list
struct Vector3;
// Pushes the cloth that the segment from..from + delta passes through.
void clothPushSegment(const Vector3* from, const Vector3* delta);
