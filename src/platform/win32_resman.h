// Resource list: device objects of a level, released together when it ends.
#pragma once

class GfxUnknown;

// The list takes over the caller's reference. A pointer already in the list is
// refused, so one reference is never released twice.
void resmanRegister(GfxUnknown* resource);
// Releases every registered object, first to last, and empties the list.
void resmanClean();
int resmanCount();
