#include "props/cupboard.h"

// Stand-in until cupboards exist: nothing registers.
void cupboardMake() {}
