// Switching a watcher (a surveillance camera) on and off from its console; until watchers
// take the commands, nothing changes.
#pragma once
#include "core/types.h"

struct PropRecord;

void propWatcherSwitchOn(PropRecord* watcher, i32 arg);
void propWatcherSwitchOff(PropRecord* watcher);
