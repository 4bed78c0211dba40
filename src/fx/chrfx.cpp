#include "fx/chrfx.h"

#include "fx/fxchrdamage.h"

// Stand-in until character visuals are drawn.
void chrfxDraw() {}

namespace {
// The visual records set burning, until they carry the flag themselves.
constexpr i32 BURNING_MAX = 64;
const void* s_burning[BURNING_MAX];
i32 s_burningCount;
}  // namespace

void fxChrIgniteFull(void* chrfx, PropRecord* source) {
    fxChrEffectRaise(chrfx, 1.0f, source);
    if (!chrfx || fxChrIsBurning(chrfx)) return;
    if (s_burningCount < BURNING_MAX) s_burning[s_burningCount++] = chrfx;
}

bool fxChrIsBurning(const void* chrfx) {
    for (i32 i = 0; chrfx && i < s_burningCount; ++i)
        if (s_burning[i] == chrfx) return true;
    return false;
}
