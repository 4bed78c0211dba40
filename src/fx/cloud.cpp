#include "fx/cloud.h"

// Stand-ins until the cloud layer is drawn.
void cloudLevelReset() {}
void cloudPreload() {}
void cloudResetAfter() {}
void cloudRestartAfter() {}
void cloudUpdate() {}
void cloudDraw() {}
void cloudLevelEnd() {}
