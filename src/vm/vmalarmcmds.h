// What the alarm, door and switch commands share with their tests.
#pragma once
#include "core/types.h"

struct lvVm;
struct AlarmZone;

// The alarm record of a zone of the level's zone table; null for a zone outside the table
// or one without an alarm.
AlarmZone* vmZoneAlarm(i32 zone);
// Pops the zone (-1) and the flags (0) and sets or clears them in the zone's sub-alarm flag
// word; a zone without an alarm is reported and left alone.
void vmSetClearSubAlarmFlags(lvVm* vm, bool set);

void vmAlarmCommandsInstall();
