// Removal groups: the AI characters whose spawn definitions share a removal group id (word 8).
#pragma once
#include "core/types.h"

constexpr i32 CHR_SPAWN_REMOVAL_GROUP = 8;  // the definition word that holds the group id

// Every AI character in play whose definition has the group loses its carried objects and is
// removed.
void aiRemoveGroup(i32 group);
// aiRemoveGroup, then the generators of the group's definitions may spawn again.
void aiResetGroup(i32 group);
