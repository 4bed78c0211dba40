// The copy of a held gun that a character wears on its body while the gun is put away.
#pragma once
#include "core/types.h"

struct PropRecord;

// Frees the worn copy made from definition `def` that the character carries; 1 when one went.
i32 propChrFreeHeldOfDef(PropRecord* chrProp, i32 def);
