// Intercoms, switches and hand-operated doors (behaviours 17, 32): not built yet. The handlers answer 0 (not handled) and the updates do nothing.
#include "enemy/aiint.h"

i32 aiSwitchHandler(PropRecord*, i32, void*, i32) { return 0; }
void aiSwitchUpdate(PropRecord*) {}
i32 aiHandDoorHandler(PropRecord*, i32, void*, i32) { return 0; }
void aiHandDoorUpdate(PropRecord*) {}
