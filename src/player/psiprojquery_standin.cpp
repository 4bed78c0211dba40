// The projection power's phases as the power visuals ask for them, until the projection
// handler keeps its own: the selected power is projection and its handler's step is 0 idle,
// 1 starting or 2 active.
#include "player/player.h"
#include "player/psi.h"

namespace {
bool projectionIn(const PlayerRecord* p, i32 state) {
    return p && p->psi.power == PSI_PROJECTION && p->psi.state == state;
}
}  // namespace

u32 psiProjectionIdle(const PlayerRecord* player) { return projectionIn(player, 0) ? 1u : 0u; }
u32 psiProjectionStarting(const PlayerRecord* player) { return projectionIn(player, 1) ? 1u : 0u; }
u32 psiProjectionActive(const PlayerRecord* player) { return projectionIn(player, 2) ? 1u : 0u; }
