// What the pad routes ask of the doors: the door that a door link passes and its route cost.
#pragma once
#include "core/types.h"

struct DoorRecord;

DoorRecord* doorFindByPad(i32 link);           // null when no door stands on the link
f32 doorRouteCost(const DoorRecord* door);     // added to routes through it
