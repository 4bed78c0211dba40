// What the model lighting asks of a player: where the player looks from and where its guns'
// muzzles are.
#pragma once
#include "core/types.h"

struct PlayerRecord;

// The eye position (the player's view); 0 with the output untouched when it has no view.
i32 playerGetEyePosition(const PlayerRecord* player, f32 out[3]);
i32 playerGetViewRoom(const PlayerRecord* player);   // 0 without a view
// The unit view direction; untouched without a view.
void playerGetViewVector(const PlayerRecord* player, f32 out[3]);
// The world position of the muzzle of the gun in a hand (0 or 1); 0 when there is none.
i32 playerGetMuzzlePosition(const PlayerRecord* player, i32 hand, f32 out[3]);
