// Debug menu hooks.
#pragma once
#include "core/types.h"

void debugMenuReset();
