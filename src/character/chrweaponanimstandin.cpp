#include "character/chrweaponanim.h"

// Stand-in until the weapon definitions name an animation of their own: no weapon has one.
i32 chrHeldWeaponAnim(const PropRecord*) { return -1; }
