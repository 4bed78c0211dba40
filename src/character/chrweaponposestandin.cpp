// The weapon poses are not built yet: setting one changes nothing.
#include "character/chrweaponpose.h"

void chrSetWeaponPose(PropRecord*, i32) {}
