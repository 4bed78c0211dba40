// Fighting the target (behaviour 0): not built yet. The handlers answer 0 (not handled) and the updates do nothing.
#include "enemy/aiint.h"

i32 aiCombatHandler(PropRecord*, i32, void*, i32) { return 0; }
