// What the projectiles ask of a character record: its continuous-shot link, the two carried
// objects masked while its shots leave the gun, its near-miss notice and its burn word.
#pragma once
#include "core/types.h"

struct ChrRecord;
struct ProjectileRecord;
struct PropRecord;

ProjectileRecord* chrGetContinuousShot(const ChrRecord* chr);
void chrSetContinuousShot(ChrRecord* chr, ProjectileRecord* record);
PropRecord* chrGetCarriedObject(const ChrRecord* chr, i32 link);  // link 0 or 1; null none
void chrSetNearMiss(ChrRecord* chr, u32 frame, i32 shotType);
void chrGetNearMiss(const ChrRecord* chr, u32* frame, i32* shotType);
void chrClearBurn(ChrRecord* chr);
i32 chrIsCivilian(const PropRecord* object);  // 1 for characters of the civilian kinds
