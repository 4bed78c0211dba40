// What the level code gives its breakable and animated props.
#pragma once
#include "core/types.h"

struct PropRecord;

// The breakable props' damage handler: health falls by the damage; at 0 the prop breaks.
void propBreakableOnDamage(void* damage);
// The prop breaks into n pieces of its model's piece set (0: a breakable prop without pieces).
void propSetBreakPieces(PropRecord* prop, i32 n);
// The update of a prop that plays its animation once and holds its last frame.
void propAnimFlagTick(PropRecord* prop, i32 arg);
