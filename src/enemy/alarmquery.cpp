#include "enemy/alarmquery.h"

// Stand-ins until the alarm zones exist: no pad lies in a zone and no alarm is up.
void* alarmGetZoneForPad(i32) { return nullptr; }
bool alarmIsRaised(const void*) { return false; }
bool alarmZoneIsRaised(i32) { return false; }
void alarmTriggerAtPad(i32, i32) {}
void alarmCancel(i32) {}
