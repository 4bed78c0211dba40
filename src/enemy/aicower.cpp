// Cowering (behaviour 23): not built yet. The handlers answer 0 (not handled) and the updates do nothing.
#include "enemy/aiint.h"

void aiCowerUpdate(PropRecord*) {}
