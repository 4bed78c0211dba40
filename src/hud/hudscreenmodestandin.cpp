// Stand-in until the in-game interface keeps its screen modes: mode 0 unless a test sets one.
#include "hud/hudscreenmode.h"

namespace {
i32 s_mode;
}

i32 hudGetScreenMode() { return s_mode; }
void hudSetScreenModeForTests(i32 mode) { s_mode = mode; }
