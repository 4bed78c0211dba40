// Until the reaction behaviours are built: no character may be knocked into a reaction.
#include "enemy/aireactquery.h"

i32 aiCanReact(ChrRecord*) { return 0; }
