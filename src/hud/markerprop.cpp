#include "hud/markerprop.h"

// Stand-in until the interface's markers are built.
void hudMarkerTick(PropRecord*) {}
