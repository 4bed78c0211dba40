// Pursuit, unsticking, holding without a route and dormancy (behaviours 1, 5, 7, 12): not built yet. The handlers answer 0 (not handled) and the updates do nothing.
#include "enemy/aiint.h"

void aiPursueUpdate(PropRecord*) {}
void aiUnstickUpdate(PropRecord*) {}
void aiDormantUpdate(PropRecord*) {}
void aiNoRouteUpdate(PropRecord*) {}
