// What the projectiles ask of a watcher (type 512): whether it is armed (extension flag bit 0).
#pragma once
#include "core/types.h"

struct PropRecord;

i32 watcherIsArmed(const PropRecord* watcher);
