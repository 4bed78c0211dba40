#include "fx/decal.h"

// Stand-ins until decals exist.
void decalResetAfter() {}
void decalRestartAfter() {}
void decalUpdate() {}
void decalLevelEnd() {}
