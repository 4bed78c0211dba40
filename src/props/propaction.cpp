#include "props/propaction.h"

// Stand-in until action lists are built: a prop has none.
void propActionsRun(PropRecord*) {}
