// Until the fighting and reaction behaviours are built: every character fights at range and
// none may be knocked into a reaction.
#include "enemy/aireactquery.h"

i32 aiGetFightStyle(PropRecord*) { return AI_STYLE_RANGED; }
i32 aiCanReact(ChrRecord*) { return 0; }
