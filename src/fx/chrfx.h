// Per-character visuals: their pass.
#pragma once
#include "core/types.h"

void chrfxDraw();
