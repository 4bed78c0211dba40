#include "enemy/alarmquery.h"

// Stand-ins until the alarm zones exist: no pad lies in a zone and no alarm is up.
void* alarmGetZoneForPad(i32) { return nullptr; }
bool alarmIsRaised(const void*) { return false; }
