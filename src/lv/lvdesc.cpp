#include "lv/lvdesc.h"

#include "game/game.h"
#include "sound/sounddefs.h"

// Stand-ins until the level table and the level data files are read: no level has a
// descriptor, so every level starts from its background, pad and sound-pad files alone.
LevelDescriptor* lvGetDescriptor(i32) { return nullptr; }
void lvPreloadLevel() { musicPreloadLevelTable(g_gameSetupCurrent.level); }
