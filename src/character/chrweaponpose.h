// The character's weapon pose: the code of the way the hands carry the weapon (8: hanging by
// the hands, nothing held ready).
#pragma once
#include "core/types.h"

struct PropRecord;

void chrSetWeaponPose(PropRecord* object, i32 pose);
