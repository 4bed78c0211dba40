#include "sound/music.h"

void musicPause() {}
void musicResume() {}
void musicFadeTo(i32, f32, f32) {}
