// The two squad member behaviours (behaviours 41, 42): not built yet. The handlers answer 0 (not handled) and the updates do nothing.
#include "enemy/aiint.h"

i32 aiSquadAHandler(PropRecord*, i32, void*, i32) { return 0; }
void aiSquadAUpdate(PropRecord*) {}
i32 aiSquadBHandler(PropRecord*, i32, void*, i32) { return 0; }
void aiSquadBUpdate(PropRecord*) {}
