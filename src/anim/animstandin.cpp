// What the animation loader asks of modules that are not built yet.
#include "anim/anim.h"

// Stand-in until model instances carry animation tracks: no object plays an animation.
void animListUnloadObjects(const AnimListRow*, i32) {}
