#include "hud/pda.h"

// Stand-ins until the information device opens: it is never open.
void pdaPreload() {}
void pdaResetAfter() {}
void pdaRestartAfter() {}
void pdaUpdate() {}
void pdaDrawPre() {}
void pdaDrawOverlay() {}
void pdaLevelEnd() {}
u32 pdaIsOpen() { return 0; }
