// Prop glints: the sparkle that items asking for it show.
#pragma once
#include "core/types.h"

struct PropRecord;

void glintSpawn(PropRecord* prop);
