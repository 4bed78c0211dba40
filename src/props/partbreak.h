// Multi-part breakables: what the definition preload asks of them.
#pragma once
#include "core/types.h"

struct PropRecord;

void partBreakPreloadSound(i32 definition);   // the sound of the definition's behaviour
void propInstallPartBreak(PropRecord* prop, i32 arg);  // create entry 21
