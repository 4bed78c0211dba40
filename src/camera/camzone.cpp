#include "camera/camzone.h"

// Stand-ins until camera zones exist: a level has none.
i32 g_camZoneHandOver;
void camZoneShowParts() {}
void camZoneResetRoomDraw() {}
