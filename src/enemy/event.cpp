#include "enemy/event.h"

// Stand-ins until events are posted: none exist.
void eventLevelReset() {}
void eventLevelRestart() {}
