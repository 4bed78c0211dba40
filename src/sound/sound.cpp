#include "sound/sound.h"

// No voices exist yet: nothing to pause or resume.
void soundPauseAll() {}
void soundResumeAll() {}

// No sound definitions are loaded yet: nothing is registered and nothing plays.
void soundInit() {}
void soundLevelReset() {}
void soundLevelRestart() {}
void soundPreload() {}
void soundTick() {}
void soundLevelEnd() {}
SoundHandle soundPlay(i32) { return -1; }

// Stand-in until the sound definitions load: no sound to mark.
void soundForgetId(i32) {}
