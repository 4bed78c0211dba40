// Pickups: the type registration and level hooks.
#pragma once
#include "core/types.h"

void pickupMake();
void pickupResetAfter();
void pickupRestartAfter();
void pickupLevelEnd();
