#include "props/switch.h"

// Switches register nothing; no switch exists yet.
void switchMake() {}
void switchResetAfter() {}
void switchResetAfter2() {}
