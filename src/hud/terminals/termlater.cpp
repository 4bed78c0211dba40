// The terminal modes that come later: the map viewer and the two screen games. The map viewer
// opens nothing yet; the games' rows open, draw nothing and, having no step, leave their slot
// empty when closed.
#include "hud/terminals/term.h"

u32 termMapShow(PropRecord*) { return 0; }
void termMapReset(const void*) {}
void termMapPreload(const void*) {}
void termMapSave(SaveContext*) {}

const TerminalMode g_termShooterMode = {nullptr, nullptr, nullptr, nullptr, nullptr, -1, 0, 0};
const TerminalMode g_termVerticalShooterMode = {nullptr, nullptr, nullptr, nullptr, nullptr, -1, 0, 0};
