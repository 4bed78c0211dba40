/*
 * Clears a player's gun hand to zero bytes, ignoring null.
 */
#include "weapon/gunhand.h"

#include <cstring>

void gunPlayerHandReset(PlayerGunHand* hand) {
    if (hand) std::memset(hand, 0, sizeof *hand);
}
