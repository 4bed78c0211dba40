// What the level code asks of the AI about who is roused where, and the per-character alert
// word the level code sets.
#pragma once
#include "core/types.h"

struct ChrRecord;

// AI characters standing in the zone whose behaviour is alerted or fighting; zone -1 counts
// every zone.
i32 aiCountActiveInZone(i32 zone);
void aiSetAlertWord(ChrRecord* chr, i32 value);   // one AI parameter word of the character
i32 aiGetAlertWord(const ChrRecord* chr);          // 0 until set
f32 aiGetAlertValue(const ChrRecord* chr);         // how roused the character is: 0 calm
