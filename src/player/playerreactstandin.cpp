// Until the on-ground reactions, the weapon-class hit reactions and the struggle are built: the
// reaction test is the plain mode rule, a weapon-class reaction plays nothing, a hit animation is
// started with its blend, and a struggle round has nothing to reset.
#include "player/playerreact.h"

#include "player/player.h"

u32 playerMayReact(const PlayerRecord* p) {
    if (!p || p->moveMode == PLAYER_MOVE_DEAD) return 0;
    return p->moveMode == PLAYER_MOVE_NORMAL || p->moveMode == PLAYER_MOVE_MELEE || p->moveMode == PLAYER_MOVE_ON_GROUND
               ? 1u
               : 0u;
}
void playerHitReaction(PlayerRecord*, i32) {}
void playerPlayHitAnim(u32 anim, f32 blendIn, f32) { playerSetAnim(anim, blendIn); }
void struggleResetRound() {}
