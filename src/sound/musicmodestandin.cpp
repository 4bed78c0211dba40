// Stand-in until the music modes are built: the mode is only remembered, every level's base
// mode is 0 and every channel plays at full level.
#include "sound/musicmode.h"

namespace {
i32 s_mode;
}

void musicSetMode(i32 mode, f32, f32) { s_mode = mode; }
i32 musicGetMode() { return s_mode; }
i32 musicGetBaseMode() { return 0; }
f32 musicGetChannelLevel(i32) { return 54.0f; }
