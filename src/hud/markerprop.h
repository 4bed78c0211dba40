// The interface's on-screen markers that props carry.
#pragma once
#include "core/types.h"

struct PropRecord;

void hudMarkerTick(PropRecord* prop);   // once per tick for a prop with a marker
