// Stand-ins until the in-game menu keeps its weapon list and the HUD its player box: no
// weapon is marked and no point counts as near the player.
#include "hud/hudchr.h"

void ingamemenuSelectWeapon(i32) {}
i32 hudPointNearPlayer(const f32*) { return 0; }
