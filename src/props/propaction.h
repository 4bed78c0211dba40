// Prop action lists: what the late pass runs for each active prop.
#pragma once
#include "core/types.h"

struct PropRecord;

void propActionsRun(PropRecord* prop);
