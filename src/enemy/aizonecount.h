// What the level code asks of the AI about who is roused where, and the per-character alert
// word the level code sets.
#pragma once
#include "core/types.h"

struct ChrRecord;

// AI characters whose current pad's zone lies in the zone group and whose current or pending
// behaviour is an alerted or fighting one; a group outside the table (-1) counts every zone.
i32 aiCountActiveInZone(i32 group);
i32 aiCountInZoneGroup(i32 group);  // AI characters whose current pad's zone lies in the group
void aiSetAlertWord(ChrRecord* chr, i32 value);   // one AI parameter word of the character
i32 aiGetAlertWord(const ChrRecord* chr);          // 0 until set
f32 aiGetAlertValue(const ChrRecord* chr);         // how roused the character is: 0 calm
