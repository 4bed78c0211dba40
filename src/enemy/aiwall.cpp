// Ladders, climbs and jump-downs (behaviour 31): not built yet. The handlers answer 0 (not handled) and the updates do nothing.
#include "enemy/aiint.h"

i32 aiSpecialWallHandler(PropRecord*, i32, void*, i32) { return 0; }
void aiSpecialWallUpdate(PropRecord*) {}
