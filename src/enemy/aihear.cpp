// Hearing a noise and searching a hiding place (behaviours 26, 34): not built yet. The handlers answer 0 (not handled) and the updates do nothing.
#include "enemy/aiint.h"

i32 aiHearNoiseHandler(PropRecord*, i32, void*, i32) { return 0; }
void aiHearNoiseUpdate(PropRecord*) {}
i32 aiSearchHidingHandler(PropRecord*, i32, void*, i32) { return 0; }
void aiSearchHidingUpdate(PropRecord*) {}
