// What the object core asks of the projectiles: those stuck in a prop that goes.
#pragma once
#include "core/types.h"

struct PropRecord;

void shotDetachFromObject(PropRecord* prop);
