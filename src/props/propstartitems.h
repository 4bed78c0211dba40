// The 12-entry start-item table: the items a character may be given at the start of its scripts.
#pragma once
#include "core/types.h"

struct PropRecord;

constexpr i32 PROP_START_ITEMS = 12;
// Creates the pickup of entry `index` (kind 512) and puts it in the character's inventory,
// hidden as carried. Nothing for an index outside the table.
void propGiveStartItem(PropRecord* chr, i32 index);
