#include "props/propvel.h"

// Stand-in until moving objects exist: nothing registers.
void propvelMake() {}
