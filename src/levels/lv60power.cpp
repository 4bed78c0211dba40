/*
 * Passes the power code unchanged to level 60's own handler.
 */
#include "levels/lv60power.h"

#include "levels/lv60.h"

void lvPowerHook(i32 code) { lv60PowerOut(code); }
