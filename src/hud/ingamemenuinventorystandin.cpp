/*
 * Ignores inventory commands, takes the open state from the HUD and reports no active terminal.
 */
#include "hud/ingamemenuinventorystandin.h"

#include "hud/hud.h"

void ingamemenuInventoryCommand(i32) {}
bool ingamemenuIsInventoryOpen() { return hudInventoryIsOpen(); }
bool termIsActive() { return false; }
