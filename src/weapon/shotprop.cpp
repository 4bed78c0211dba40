#include "weapon/shotprop.h"

// Stand-in until projectiles stick in objects: none is ever stuck.
void shotDetachFromObject(PropRecord*) {}
