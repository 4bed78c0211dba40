#include "fx/shadow.h"

// Stand-ins until shadows are drawn.
void shadowLevelReset() {}
void shadowLevelRestart() {}
void shadowDrawPre() {}
void shadowDraw() {}
