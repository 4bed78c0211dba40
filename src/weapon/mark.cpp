#include "weapon/mark.h"

// Stand-ins until marks are left: none exist.
void markResetAfter() {}
void markRestartAfter() {}
void markUpdate() {}
void markPlayerUpdate() {}
void markDraw() {}
void markDrawLate() {}
