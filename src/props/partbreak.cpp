#include "props/partbreak.h"

// Stand-in until multi-part breakables exist: no behaviour has a sound.
void partBreakPreloadSound(i32) {}
