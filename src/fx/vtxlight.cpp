#include "fx/vtxlight.h"

// Stand-ins until objects are lit from the floor.
void vtxlightResetAfter() {}
void vtxlightRestartAfter() {}
void vtxlightUpdate() {}
void vtxlightDraw() {}
