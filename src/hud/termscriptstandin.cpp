// Stand-in until the terminals are built: no terminal is open.
#include "hud/termscript.h"

i32 termScriptState() { return 0; }
