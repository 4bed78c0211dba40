// Switches: the type registration and level hooks.
#pragma once
#include "core/types.h"

void switchMake();  // empty in this program
void switchResetAfter();
void switchResetAfter2();
