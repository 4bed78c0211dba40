#include "enemy/ai.h"

// Stand-ins until the AI runs: no character thinks.
void aiLevelReset() {}
void aiRestartAfter() {}
void aiUpdate() {}
void aiTick() {}
void aiStoryStart() {}
