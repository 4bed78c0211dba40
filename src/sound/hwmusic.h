// Music output.
#pragma once
#include "core/types.h"

void hwmusicEnd();
void hwmusicUpdate();
