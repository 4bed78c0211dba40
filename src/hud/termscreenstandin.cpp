// Until the terminals' screen textures are built: there is no screen to draw into.
#include "hud/termscreen.h"

i32 termBeginScreenRender(PropRecord*, i32, i32) { return 0; }
