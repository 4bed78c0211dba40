// Resource list: device objects of a level, released together when it ends.
#pragma once

class GfxUnknown;

// The list takes over the caller's reference: a pointer registered twice hands over two
// references and is released twice by one clean.
void resmanRegister(GfxUnknown* resource);
// Releases every registered object, first to last, and empties the list.
void resmanClean();
int resmanCount();
