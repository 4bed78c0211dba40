// Waiting below an unreachable target (behaviour 18): not built yet. The handlers answer 0 (not handled) and the updates do nothing.
#include "enemy/aiint.h"

i32 aiWaitBelowHandler(PropRecord*, i32, void*, i32) { return 0; }
void aiWaitBelowUpdate(PropRecord*) {}
void aiWaitBelowArmedUpdate(PropRecord*) {}
