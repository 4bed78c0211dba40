// Where the player aims inside its view.
#pragma once
#include "core/types.h"

struct PlayerRecord;

// The aim point's offset from the view centre, about -1 .. 1 on each axis.
void playerGetAimOffset(const PlayerRecord* player, f32* x, f32* y);
