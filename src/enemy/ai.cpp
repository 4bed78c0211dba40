#include "enemy/ai.h"

#include "enemy/aichr.h"
#include "enemy/aicore.h"
#include "game/game.h"

#include <cstring>

namespace {
u64 s_globalFlags;
AiPairRecord s_pairTable[AI_PAIR_MAX_ROWS];
}  // namespace

// The story flag word and the pair table (with no test ever stored) are real; the AI frame's
// state starts again with each level and restart.
void aiLevelReset() {
    s_globalFlags = 0;
    std::memset(s_pairTable, 0, sizeof s_pairTable);
    aiFrameReset();
    aiSetSlotCount(0);
}
void aiRestartAfter() { aiFrameReset(); }

u32 aiGlobalFlagTest(u32 bit) { return bit < 64 ? static_cast<u32>(s_globalFlags >> bit & 1) : 0; }
void aiGlobalFlagSet(u32 bit) {
    if (bit < 64) s_globalFlags |= 1ull << bit;
}
void aiGlobalFlagClear(u32 bit) {
    if (bit < 64) s_globalFlags &= ~(1ull << bit);
}
void aiScriptClearActions(PropRecord*) {}
void aiStoryStart() {}

i32 aiPairSlotCount() {
    return g_gameSetupCurrent.gameMode == 2 ? AI_PAIR_STORY_SLOTS : g_gameSetupCurrent.playerCount + 1;
}

AiPairRecord* aiPairGet(i32 a, i32 b) {
    const i32 lo = a < b ? a : b, hi = a < b ? b : a;
    return &s_pairTable[hi * (hi - 1) / 2 + lo];
}
