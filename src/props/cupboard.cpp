#include "props/cupboard.h"

// Stand-ins until cupboards exist: nothing registers and a level has no cupboard rows.
void cupboardMake() {}
void cupboardAlloc() {}
void cupboardReset() {}
