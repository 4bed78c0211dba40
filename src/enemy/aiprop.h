// What the object core asks of the AI when a prop goes: its noticeable events and the
// characters that had it as their target.
#pragma once
#include "core/types.h"
#include "enemy/event.h"  // eventReleaseAllFrom

struct PropRecord;

void aiRetargetFrom(PropRecord* prop);   // characters aiming at the prop take the player again
