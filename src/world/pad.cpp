#include "world/pad.h"

// Stand-ins until pad files load: a level has no pads.
void padPreload() {}
void padLevelReset() {}
void padRestartReset() {}
void padLevelEnd() {}
