// Stand-ins until pickups are created at a point: none is made, so no link is kept.
#include "props/pickupshotlink.h"

PropRecord* pickupCreate(u32, i32, i32, const Vector3*, i32, i32, i32, i32, i32, i32) { return nullptr; }
void pickupShotLinkSet(PropRecord*, void*) {}
void pickupShotLinkClear(PropRecord*) {}
