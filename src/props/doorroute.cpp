#include "props/doorroute.h"

// No door is placed on a pad link yet, so no route pays for one.
DoorRecord* doorFindByPad(i32) { return nullptr; }
f32 doorRouteCost(const DoorRecord*) { return 0.0f; }
