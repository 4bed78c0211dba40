// What the object core asks of the AI when a prop goes: its noticeable events and the
// characters that had it as their target.
#pragma once
#include "core/types.h"

struct PropRecord;

void eventReleaseAllFrom(PropRecord* prop);
void aiRetargetFrom(PropRecord* prop);   // characters aiming at the prop take the player again
