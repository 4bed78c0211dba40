// What the player's gun asks of its character: the instant-draw flag and the seconds since
// the character's last shot.
#pragma once
#include "core/types.h"

struct ChrRecord;

u32 chrInstantDraw(const ChrRecord* chr);
void chrSetInstantDraw(ChrRecord* chr, u32 on);
f32* chrSecondsSinceShot(ChrRecord* chr);  // never null
