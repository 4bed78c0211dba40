// Stand-in until a level's code names the page whose state word its scripts read: 0.
#include "hud/termscript.h"

i32 termScriptState() { return 0; }
