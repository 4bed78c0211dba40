// Cameras of the level.
#pragma once
#include "core/types.h"

// The screen changed size: every camera that draws to the screen (flag 8 clear)
// rebuilds its viewport record from the new screen.
void camScreenResized(i32 width, i32 height);
