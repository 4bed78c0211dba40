// A noise a character makes that the AI characters near it react to.
#pragma once
#include "core/types.h"

struct PropRecord;

// Posts a noise event at the character, heard within the radius; at most one every 0.5 seconds
// per character.
void chrMakeNoise(PropRecord* chr, f32 radius, u32 flags);
