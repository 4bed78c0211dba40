// What doors ask of the alarm system: whether a zone's alarm is up and the zone of a pad.
#pragma once
#include "core/types.h"

void* alarmGetZoneForPad(i32 pad);   // null when the pad lies in no alarm zone
bool alarmIsRaised(const void* zone);
