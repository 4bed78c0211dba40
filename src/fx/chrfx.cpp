#include "fx/chrfx.h"

// Stand-in until character visuals are drawn.
void chrfxDraw() {}
