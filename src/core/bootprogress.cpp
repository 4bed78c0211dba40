#include "core/bootprogress.h"

// Stand-ins until the loading bar draws: loaders report into them and nothing is shown.
void bootProgressBeginSequence(i32) {}
void bootProgressSetPhase(i32) {}
void bootProgressEnable(i32) {}
void bootProgressSet(f32) {}
void bootProgressDrawBackdrop() {}
