// Readable objects: their level hooks.
#pragma once
#include "core/types.h"

void readableLevelRestart();
