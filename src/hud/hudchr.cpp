// What the character core asks of the in-game interface: whether a point is near the player,
// inside the box the corner map covers.
#include "hud/hudchr.h"

#include "hud/hud.h"

i32 hudPointNearPlayer(const f32* position) { return hudInMapBox(position) ? 1 : 0; }
