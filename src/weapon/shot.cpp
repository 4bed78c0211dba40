#include "weapon/shot.h"

// Stand-ins until projectiles fly: none exist.
void shotResetAfter() {}
void shotRestartAfter() {}
void shotUpdate() {}
void shotTick() {}
void shotDraw() {}
void shotDrawTrails() {}
