#include "world/soundpad.h"

// Stand-ins until sound-pad files load: a level has none.
void soundPadReset() {}
void soundPadUpdate() {}
void soundPadLevelEnd() {}
