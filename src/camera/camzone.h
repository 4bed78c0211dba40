// Camera zones: their passes.
#pragma once
#include "core/types.h"

extern i32 g_camZoneHandOver;  // the zone hand-over word, 1 at every level start

void camZoneShowParts();
void camZoneResetRoomDraw();
