// The call point of the weapon row until it is drawn: it does nothing, so the HUD passes keep
// their order around it.
#include "hud/hud.h"

void hudDrawWeaponDisplay(const PlayerRecord*, i32, i32) {}
