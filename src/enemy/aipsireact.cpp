// Psychic pain and being held by telekinesis (behaviours 25, 36): not built yet. The handlers answer 0 (not handled) and the updates do nothing.
#include "enemy/aiint.h"

i32 aiPsiPainHandler(PropRecord*, i32, void*, i32) { return 0; }
void aiPsiPainUpdate(PropRecord*) {}
i32 aiHeldHandler(PropRecord*, i32, void*, i32) { return 0; }
void aiHeldUpdate(PropRecord*) {}
