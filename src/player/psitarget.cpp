/*
 * Reports a power press made this frame by matching both of the state's clocks to the level clock;
 * a null state answers 0.
 */
#include "player/psitarget.h"

#include "core/time.h"

u32 psiPressedThisFrame(const PsiState* psi) {
    const i32 now = static_cast<i32>(gameLevelTicks);
    return psi && psi->pressClock == now && psi->heldClock == now ? 1u : 0u;
}
