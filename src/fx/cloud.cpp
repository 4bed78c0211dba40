#include "fx/cloud.h"

// Stand-ins until the cloud layer is drawn.
void cloudLevelReset() {}
void cloudPreload() {}
void cloudResetAfter() {}
void cloudRestartAfter() {}
void cloudUpdate() {}
void cloudDraw() {}
void cloudLevelEnd() {}

// Stand-in until the cloud layer draws: no row is drawn.
void cloudSetLayer(i32, i32) {}
