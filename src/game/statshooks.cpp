#include "game/statshooks.h"

namespace {
// Neutral until the character, AI, player and information-device modules keep these: no
// character has a row or a player, no flag is set, nothing is perceived, the players sit in
// the rows of their numbers and nothing was read.
i32 chrRowNeutral(const ChrRecord*) { return -1; }
PlayerRecord* chrPlayerNeutral(const ChrRecord*) { return nullptr; }
i32 chrControlNeutral(const ChrRecord*) { return -1; }
bool chrTestFlagsNeutral(const ChrRecord*, u32, u32) { return false; }
bool senseTargetNeutral(const ChrRecord*, const ChrRecord*, u32) { return false; }
bool playerViewTargetEmptyNeutral(const PlayerRecord*) { return false; }
i32 aiCountNeutral() { return 0; }
f32 secondHealthNeutral(u32) { return 0.0f; }
i32 playerRowNeutral(i32 player) { return player; }
u32 pagesReadNeutral() { return 0; }
bool level67AllowsNeutral() { return true; }

constexpr StatsHooks NEUTRAL = {
    chrRowNeutral,  chrPlayerNeutral, chrControlNeutral, chrTestFlagsNeutral, senseTargetNeutral,
    playerViewTargetEmptyNeutral, aiCountNeutral, secondHealthNeutral, playerRowNeutral, pagesReadNeutral,
    level67AllowsNeutral,
};
}  // namespace

StatsHooks g_statsHooks = NEUTRAL;

void statsHooksReset() { g_statsHooks = NEUTRAL; }
