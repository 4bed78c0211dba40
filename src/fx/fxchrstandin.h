// A character's visual record: its per-frame update and its reset (until the character
// visuals are built, neither changes anything).
#pragma once

struct ChrRecord;

void fxChrUpdate(ChrRecord* chr);
void fxChrReset(ChrRecord* chr);
void fxChrExtinguish(ChrRecord* chr);  // the character stops burning
