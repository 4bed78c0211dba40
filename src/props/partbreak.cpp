#include "props/partbreak.h"

// Stand-ins until multi-part breakables exist: no behaviour has a sound or a part to break.
void partBreakPreloadSound(i32) {}
void propInstallPartBreak(PropRecord*, i32) {}
