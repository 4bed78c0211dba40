// No gun fires until the guns' fire modes are built.
#include "weapon/gunfire.h"

i32 gunIsFiring(const PlayerRecord*, i32) { return 0; }

i32 gunCurrentShotType(const PropRecord*) { return -1; }
