// Stand-in until the HUD keeps its player box: no point counts as near the player.
#include "hud/hudchr.h"

i32 hudPointNearPlayer(const f32*) { return 0; }
