// The player's state of one gun hand, embedded twice in each player record. The gun code
// lays out its words; until it does, the hand is a block of the right size.
#pragma once
#include "core/types.h"

struct PlayerGunHand {  // 217 words
    u32 words[217];
};
static_assert(sizeof(PlayerGunHand) == 217 * 4);

// Puts a hand back to its state without a gun (all words zero until the gun code fills them).
void gunPlayerHandReset(PlayerGunHand* hand);
