// The power visuals' table of marked objects.
#pragma once
#include "core/types.h"

void fxPsiMarkChr(u32 handle);  // marks the object for this frame
