// Investigating (behaviour 28): not built yet. The handlers answer 0 (not handled) and the updates do nothing.
#include "enemy/aiint.h"

i32 aiInvestigateHandler(PropRecord*, i32, void*, i32) { return 0; }
void aiInvestigateUpdate(PropRecord*) {}
