#include "props/watcherswitchstandin.h"

void propWatcherSwitchOn(PropRecord*, i32) {}
void propWatcherSwitchOff(PropRecord*) {}
