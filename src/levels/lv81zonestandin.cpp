// Level 81's code is not built yet: no character stands in its stage zones.
#include "levels/lv81zone.h"

i32 lv81ChrInStageZone(const PropRecord*) { return 0; }
