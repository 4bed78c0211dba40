// Watchers (surveillance cameras) as the terminals' camera monitor sees them: switched on and
// off from a console, their state and the object they belong to. Until watchers exist the
// record is whatever the camera object carries; its state is kept here (0 on, 1 and 2
// alerted, 3 switched off, 4 steered by the monitor) and nothing else changes.
#pragma once
#include "core/types.h"

struct PropRecord;

void propWatcherSwitchOn(PropRecord* watcher, i32 arg);
void propWatcherSwitchOff(PropRecord* watcher);
i32 propWatcherGetState(void* watcher);
void propWatcherSetState(void* watcher, i32 state, u32 notify);
u32 propWatcherIsOn(void* watcher);
u32 propWatcherIsAlerted(void* watcher);  // states 1 and 2
PropRecord* propWatcherObject(void* watcher);   // the camera object of the record, or null
void propWatcherStandInReset();
