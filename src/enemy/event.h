// Noticeable events: their level hooks.
#pragma once
#include "core/types.h"

void eventLevelReset();
void eventLevelRestart();
struct PropRecord;
u32 eventPostFromObject(u32 handle, PropRecord* object, i32 pad, u32 kind, f32 radius, f32 seconds);
