// Cupboards: the object type registration.
#pragma once
#include "core/types.h"

void cupboardMake();
