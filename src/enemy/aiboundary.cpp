// Holding at the boundary, the sniper and breaking out of a container (behaviours 27, 43, 46): not built yet. The handlers answer 0 (not handled) and the updates do nothing.
#include "enemy/aiint.h"

void aiHoldAtBoundary(PropRecord*) {}
void aiSniperUpdate(PropRecord*) {}
i32 aiContainerHandler(PropRecord*, i32, void*, i32) { return 0; }
void aiContainerUpdate(PropRecord*) {}
