#include "character/chr.h"

// Stand-in until the character's animation choice is built: no animation asks for the pose.
i32 chrAnimWantsGunPose(PropRecord*, i32) { return 0; }
