// The player's telekinesis as other modules ask about it.
#pragma once
#include "core/types.h"

struct PlayerRecord;

u32 playerIsTelekinesisActive(const PlayerRecord* player);
