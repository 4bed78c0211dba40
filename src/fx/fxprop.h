// What the object core asks of the glass, decal and water effects for each prop.
#pragma once
#include "core/types.h"

struct PropRecord;

void fxGlassTick();                             // the glass module's per-frame step
void fxGlassUpdateObject(PropRecord* prop);     // a prop with panes, once per frame
void fxGlassSetObjectBroken(PropRecord* prop);  // every pane of a released prop broken
void fxDecalRemoveByOwner(PropRecord* prop);
void waterReleaseSurface(PropRecord* prop);     // the prop's water surface record
