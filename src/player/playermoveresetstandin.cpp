#include "player/playermovereset.h"

#include "player/player.h"

// The pairs of a level without a set of its own: healthy first, hurt second.
void playerResetMovement(PlayerRecord* r) {
    if (!r) return;
    r->walkAnims[0] = 79, r->walkAnims[1] = 80;
    r->runAnims[0] = 75, r->runAnims[1] = 76;
    r->standAnims[0] = 54, r->standAnims[1] = 56;
    r->speedFactors[0] = 0.85f, r->speedFactors[1] = 0.75f;
}
