// The two screen games: their rows open, draw nothing and, having no step, leave their slot
// empty when closed.
#include "hud/terminals/term.h"

const TerminalMode g_termShooterMode = {nullptr, nullptr, nullptr, nullptr, nullptr, -1, 0, 0};
const TerminalMode g_termVerticalShooterMode = {nullptr, nullptr, nullptr, nullptr, nullptr, -1, 0, 0};
