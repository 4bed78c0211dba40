#include "props/body.h"

// Stand-in until bodies exist: nothing registers.
void bodyInit() {}
void bodyMake() { bodyInit(); }
