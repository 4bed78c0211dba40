// The grip parts of the held-weapon rows: the part of a weapon prop's own model by which it
// hangs in a hand.
#pragma once
#include "core/types.h"

// The model part that grip column `column` (0 or 1) of held-weapon row `held` names; -1 when
// the row names none (every row until the weapon tables carry grips).
i32 gunHeldWeaponGripPart(i32 held, i32 column);
void gunSetHeldWeaponGripForTests(i32 held, i32 column, i32 part);  // part -1 clears
