#include "enemy/q7alarm.h"

// Stand-ins until alarms sound: no alarm zone exists.
void alarmUpdate() {}
void alarmReset() {}
void alarmRestart() {}
