// What the character core asks of the guns for a character's hand slots and reserve.
#pragma once
#include "core/types.h"

struct ChrGunHand;
struct ChrRecord;

void gunChrHandReset(ChrGunHand* hand, ChrRecord* owner);  // empty, no gun
i32 gunAddAmmo(ChrRecord* chr, i32 ammoType, i32 count);  // the rounds added
void gunChrHandReturnAmmo(ChrRecord* chr, ChrGunHand* hand);  // loaded rounds back to the reserve
i32 gunModeHasFlag(i32 gun, i32 mode, u32 flag);  // the fire mode's flag word has the flag
