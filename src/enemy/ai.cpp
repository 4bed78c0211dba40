#include "enemy/ai.h"

namespace {
u64 s_globalFlags;
}  // namespace

// Stand-ins until the AI runs: no character thinks. The story flag word is real.
void aiLevelReset() { s_globalFlags = 0; }
void aiRestartAfter() {}
void aiUpdate() {}
void aiTick() {}

u32 aiGlobalFlagTest(u32 bit) { return bit < 64 ? static_cast<u32>(s_globalFlags >> bit & 1) : 0; }
void aiGlobalFlagSet(u32 bit) {
    if (bit < 64) s_globalFlags |= 1ull << bit;
}
void aiGlobalFlagClear(u32 bit) {
    if (bit < 64) s_globalFlags &= ~(1ull << bit);
}
void aiScriptClearActions(PropRecord*) {}
void aiStoryStart() {}
