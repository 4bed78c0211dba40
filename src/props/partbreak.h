// Multi-part breakables: what the definition preload asks of them.
#pragma once
#include "core/types.h"

void partBreakPreloadSound(i32 definition);   // the sound of the definition's behaviour
