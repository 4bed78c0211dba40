#include "props/motion.h"

// Stand-ins until objects move: no motion record is in use.
void motionLevelReset() {}
void motionLevelRestart() {}
