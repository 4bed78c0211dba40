#include "anim/anim.h"

// Stand-in until objects play animations: starting one changes nothing.
void animStart(PropRecord*, i32, f32, i32, f32) {}
