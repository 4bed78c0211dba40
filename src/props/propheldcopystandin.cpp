// Stand-in until characters wear copies of their put-away guns: there is none to free.
#include "props/propheldcopy.h"

i32 propChrFreeHeldOfDef(PropRecord*, i32) { return 0; }
