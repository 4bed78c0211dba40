#include "sound/hwmusic.h"

// Stand-ins until music plays: there is no output to stop or service.
void hwmusicEnd() {}
void hwmusicUpdate() {}
