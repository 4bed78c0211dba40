// Computer terminals: the creation callback of a terminal prop.
#pragma once
#include "core/types.h"

struct PropRecord;

void terminalPropInstall(PropRecord* prop, i32 arg);
