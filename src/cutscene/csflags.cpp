// The cutscene flag bits effects switch on and off. Cutscenes carry no flag words yet, so no
// bit is ever set.
#include "cutscene/cutscene.h"

i32 csTestFlagBit(i32) { return 0; }
