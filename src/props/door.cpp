#include "props/door.h"

// Stand-in until doors exist: nothing registers.
void doorMake() {}
void doorInstallBehaviour(PropRecord*, i32) {}
