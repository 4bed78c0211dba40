// The game flow's level clock (gameLevelTicks) lives with the other time words in core.
#pragma once
#include "core/time.h"
