#include "fx/screenfx.h"

// Stand-ins until screen effects are drawn.
void screenfxUpdate() {}
void screenfxResetAfter() {}
void screenfxDraw() {}
void screenfxDrawLate() {}
void screenfxDrawOverlay() {}
