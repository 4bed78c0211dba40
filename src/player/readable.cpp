#include "player/readable.h"

// Stand-in until objects can be read: none exist.
void readableLevelRestart() {}
void readableAttach(PropRecord*, const void*) {}
