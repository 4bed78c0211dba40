#include "sound/music.h"

void musicPause() {}
void musicResume() {}
void musicFadeTo(i32, f32, f32) {}

// No music table is loaded yet: there is no track to start.
void musicInit() {}
void musicReset() {}
void musicRestartAfter() {}
void musicUpdate() {}
void musicPlayNow(i32) {}

// Stand-in until the music tables are built: nothing to preload.
void musicPreloadLevelTable(i32) {}
