#include "hud/debugmenu.h"

// The debug menu is not part of this program; its hook keeps its place.
void debugMenuReset() {}
