// What the guns ask of their character: the instant-draw flag, the seconds since the
// character's last shot and the count of its shots.
#pragma once
#include "core/types.h"

struct ChrRecord;

u32 chrInstantDraw(const ChrRecord* chr);
void chrSetInstantDraw(ChrRecord* chr, u32 on);
f32* chrSecondsSinceShot(ChrRecord* chr);  // never null
i32* chrShotCount(ChrRecord* chr);         // never null; the player's and the enemies' shots
void chrGunStateReset();                   // every character's seconds and shots cleared (level start)
