// The health bar records that props carry (a prop's hudMarker points to its record).
#pragma once
#include "core/types.h"

struct PropRecord;
struct HudBar;

// Once per tick for a prop with a bar record: the display timer runs down and a changed
// health or energy step is stored and shows the bar again.
void hudBarTick(HudBar* bar, PropRecord* prop);
