#include "hud/terminalprop.h"

// Stand-in until terminals are built: a terminal prop is a plain object.
void terminalPropInstall(PropRecord*, i32) {}
