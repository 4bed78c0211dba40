#include "platform/win32_flare.h"

#include "platform/win32_dl.h"

// Stand-ins until flare sources are recorded: the ring stays empty and nothing is drawn.
void flarePreload() {}
void flareLevelReset() {}
void flareLevelRestart() {}
void flareResetAfter() {}
void flareFrameBegin() {}
void flareFrameEnd() { dlSetDepthMode(2); }
void flareDraw() {}
void flareLevelEnd() {}
