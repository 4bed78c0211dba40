#include "fx/weather.h"

// Stand-ins until weather falls: a level has none.
void weatherPreload() {}
void weatherResetAfter() {}
void weatherRestartAfter() {}
void weatherUpdate() {}
void weatherTick() {}
void weatherDraw() {}
void weatherDrawLate() {}
void weatherLevelEnd() {}
void weatherCameraReset() {}

// Stand-ins until weather is built: a level has no weather.
void weatherPreloadLevel() {}
void weatherSetupList(i32, void*) {}
