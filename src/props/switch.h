// Switches: the type registration and level hooks.
#pragma once
#include "core/types.h"

void switchMake();  // empty in this program
void switchResetAfter();
void switchResetAfter2();
struct PropRecord;
constexpr u32 PROP_TYPE_SWITCH = 0x10;
PropRecord* switchCreate(const void* rowBlock);  // {row, 0}
u32 switchGetFlagsById(i32 id);  // the flags of the switch with that id; 0 when none
