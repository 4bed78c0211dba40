// What the room draw asks of a character's visual record before drawing the character.
#pragma once

struct ChrFx;

void fxChrApplyViewLevel(ChrFx* fx);  // the record's per-view level for the current view
