// Camera zones: the level's zone records, their passes.
#pragma once
#include "core/types.h"

struct CameraSetup;

constexpr i32 CAMZONE_MAX = 300;

extern i32 g_camZoneHandOver;  // the zone hand-over word, 1 at every level start

// The background hands over the level's zones (file order) and, per room 0..roomCount, the
// zero-ended list of the zones in it; null and 0 when the level has none.
void camZonePublish(CameraSetup* zones, i32 count, const Ptr32<Ptr32<CameraSetup>>* roomLists, i32 roomCount);
void camZoneLinksBuild();
// The first zone of the level, null when it has none.
CameraSetup* camZoneFirstSetup();
i32 camZoneCount();

void camZoneShowParts();
void camZoneResetRoomDraw();
