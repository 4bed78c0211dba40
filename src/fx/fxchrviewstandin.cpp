// Until the character visuals are built, a character draws at its own level in every view.
#include "fx/fxchrview.h"

void fxChrApplyViewLevel(ChrFx*) {}
