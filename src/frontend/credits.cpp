#include "frontend/credits.h"

// Stand-ins until the credits roll: nothing is shown.
void creditsResetAfter() {}
void creditsTick() {}
void creditsDraw() {}
