// Stand-in until watchers carry their extension: none is armed.
#include "props/watcherarmed.h"

i32 watcherIsArmed(const PropRecord*) { return 0; }
