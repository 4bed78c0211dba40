// The alarm system: its level hooks.
#pragma once
#include "core/types.h"

void alarmUpdate();
void alarmReset();
void alarmRestart();
