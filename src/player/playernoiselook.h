// The player's look at a noise: turning the view to where an event happened.
#pragma once
#include "core/types.h"

struct PropRecord;
struct Vector3;

void playerLookAtNoise(PropRecord* chr, i32 pad, const Vector3* point);
void playerStartNoiseLook(PropRecord* chr);
// The same, answering 1 when the look began (a noise-look animation plays, no pose requested).
u32 playerStartNoiseLookFor(PropRecord* chr);
void playerEndNoiseLook(PropRecord* chr);
