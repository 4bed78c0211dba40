// What doors and alarm switches ask of the alarm system, by the zone record they keep or the
// zone group index a switch names.
#pragma once
#include "enemy/q7alarm.h"

inline void* alarmGetZoneForPad(i32 pad) { return alarmGetZoneForPad(pad, -1); }
inline bool alarmIsRaised(const void* zone) { return alarmIsRaised(static_cast<const AlarmZone*>(zone)) != 0; }
bool alarmZoneIsRaised(i32 group);
void alarmTriggerAtPad(i32 group, i32 pad);  // an alarm switch: raises the group's zone at the pad
