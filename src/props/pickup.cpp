#include "props/pickup.h"

// Stand-ins until pickups exist: a level holds none.
void pickupMake() {}
void pickupResetAfter() {}
void pickupRestartAfter() {}
void pickupLevelEnd() {}
