// Until the power visuals keep their table of marked objects, a mark shows nothing.
#include "fx/psimark.h"

void fxPsiMarkChr(u32) {}
