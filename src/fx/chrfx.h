// Per-character visuals: their pass.
#pragma once
#include "core/types.h"

void chrfxDraw();

// Sets a character's visuals burning at full strength (source: the cause, may be null).
struct PropRecord;
void fxChrIgniteFull(void* chrfx, PropRecord* source);
// Whether a character's visuals burn (set by fxChrIgniteFull until the visual record keeps it).
bool fxChrIsBurning(const void* chrfx);
