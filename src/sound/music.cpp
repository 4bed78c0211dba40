#include "sound/music.h"

#include "sound/sounddefs.h"

void musicPause() {}
void musicResume() {}
void musicFadeTo(i32, f32, f32) {}

// No music table is loaded yet: there is no track to start.
void musicInit() {}
void musicReset() {}
void musicRestartAfter() {}
void musicUpdate() {}
void musicPlayNow(i32) {}

// The level's speech lines mark their sounds wanted; the music tables have no rows yet.
void musicPreloadLevelTable(i32 level) { soundBuildLevelList(level); }
