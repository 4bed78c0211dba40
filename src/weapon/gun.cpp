#include "weapon/gun.h"

// No gun definitions exist yet, so no definition has a handler.
u32 gunCallHandler(i32, i32, PlayerGunHand*, ChrGunHand*, void*) { return 0; }
