#include "fx/drip.h"

// Stand-ins until drops fall.
void dripLevelReset() {}
void dripLevelRestart() {}
void dripTick() {}
