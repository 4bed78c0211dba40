// Doors: the object type registration.
#pragma once
#include "core/types.h"

void doorMake();
struct PropRecord;
void doorInstallBehaviour(PropRecord* prop, i32 arg);  // create entry 2
