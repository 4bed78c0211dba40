// Level 81's zone test that its scripts ask about a character.
#pragma once
#include "core/types.h"

struct PropRecord;

i32 lv81ChrInStageZone(const PropRecord* chr);  // 1 when the zone of its current pad is 4 to 11
