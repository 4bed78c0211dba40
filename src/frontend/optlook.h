// The look options of the options screens that the player's aiming reads.
#pragma once
#include "core/types.h"

// The invert-look option: when set, the vertical look input is not negated.
extern u32 optInvertLook;
