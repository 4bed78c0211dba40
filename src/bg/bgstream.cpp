#include "bg/bgstream.h"

// Stand-ins until blocks stream: there is nothing to load.
void bgStreamLoadLevelStart() {}
void bgStreamBlockPrecacheLevel() {}
