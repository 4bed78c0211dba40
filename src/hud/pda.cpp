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

namespace {
u32 s_features;
}
void pdaSetFeature(u32 bits) { s_features |= bits; }
u32 pdaFeatures() { return s_features; }
