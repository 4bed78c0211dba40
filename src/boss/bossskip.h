// The frame loop's cutscene-skip flags.
#pragma once
#include "core/types.h"

u32 bossIsFastForwarding();  // 1 while a skipped script cutscene is run through with extra ticks
