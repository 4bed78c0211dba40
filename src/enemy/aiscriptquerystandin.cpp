// Stand-ins until the ape behaviour and the squad battles are built: no ape runs and no
// character takes part in a squad battle.
#include "enemy/aiscriptquery.h"

i32 aiApeLastCount() { return 0; }
i32 squadPlayerBattleQuery(PropRecord*) { return 0; }
