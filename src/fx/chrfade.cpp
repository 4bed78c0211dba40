#include "fx/chrfade.h"

// Stand-in until the character effects are built: no character ever fades.
f32 fxChrGetFade(const void*) { return 1.0f; }
