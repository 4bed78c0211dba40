// The script machine: what other modules ask of it.
#pragma once
#include "core/types.h"

u32 vmIsCutsceneRunning();  // non-zero while a script cutscene is in progress
