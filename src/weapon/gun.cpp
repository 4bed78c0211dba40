#include "weapon/gun.h"

// No gun definitions exist yet, so no definition has a handler.
u32 gunCallHandler(i32, i32, PlayerGunHand*, ChrGunHand*, void*) { return 0; }

// No gun is held yet.
void gunPreload() {}
void gunResetAfter() {}
void gunResetAfter2() {}
void gunRestartAfter() {}
void gunRestartAfter2() {}
void gunUpdate() {}
void gunPlayerUpdate() {}
void gunTick() {}
void gunDraw() {}
void gunLevelEnd() {}
