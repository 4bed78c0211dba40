// The player's movement words back to their start values.
#pragma once

struct PlayerRecord;

// The walk, run and stand animations and the speed factors of a healthy player.
void playerResetMovement(PlayerRecord* player);
