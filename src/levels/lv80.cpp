// Level 80: its image's descriptor, the terminal set its code names and what its start does so
// far.
#include "levels/levels.h"

#include "hud/terminals/term.h"
#include "lv/lvdesc.h"

u32 lv80Setup() {
    lvDescriptorFromImage(80);
    LevelDescriptor* d = lvSharedDescriptor();
    d->start = lv80Start;
    d->terminalSet = &g_term80Def;
    return 0;
}

// One terminal screen.
void lv80Start() { termSetScreenCount(1); }
