// What the script machine's level commands ask of the AI and the squads.
#pragma once
#include "core/types.h"

struct PropRecord;

i32 aiApeLastCount();  // characters that ran the ape behaviour (38) in the previous frame
// 0 unless the character takes part in a squad battle whose side flags have a bit of 0x380;
// then the battle's answer to query 5 for it.
i32 squadPlayerBattleQuery(PropRecord* chr);
