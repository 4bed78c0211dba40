/*
 * Resolves zone group indices to alarm zones before forwarding.
 */
#include "enemy/alarmquery.h"

bool alarmZoneIsRaised(i32 group) { return alarmIsRaised(alarmZoneOfGroup(group)) != 0; }
// The three-argument overload takes the pad first.
void alarmTriggerAtPad(i32 group, i32 pad) { alarmTriggerAtPad(pad, nullptr, alarmZoneOfGroup(group)); }
