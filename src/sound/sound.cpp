#include "sound/sound.h"

// No voices exist yet: nothing to pause or resume.
void soundPauseAll() {}
void soundResumeAll() {}
