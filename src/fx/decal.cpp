#include "fx/decal.h"

// Stand-ins until decals exist.
void decalResetAfter() {}
void decalRestartAfter() {}
void decalUpdate() {}
void decalLevelEnd() {}
u32 decalRoomTint(u32 colour, i32) { return colour; }
