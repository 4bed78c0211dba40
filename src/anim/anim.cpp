#include "anim/anim.h"

// Stand-in until animation tracks are built: starting one changes nothing yet.
void animStart(PropRecord*, i32, f32, i32, f32) {}
