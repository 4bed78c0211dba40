// Inside the HUD: the pass trace that tests read.
#pragma once
#include "core/types.h"

void hudTrace(const char* pass);
