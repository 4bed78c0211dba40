// Readable objects: their level hooks.
#pragma once
#include "core/types.h"

void readableLevelRestart();
struct PropRecord;
void readableAttach(PropRecord* object, const void* row);
