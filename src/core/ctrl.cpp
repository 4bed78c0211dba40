#include "core/ctrl.h"

// Stand-in until the key bindings exist: there are no key texts to rebuild.
void ctrlBuildKeyTexts() {}
