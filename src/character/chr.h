// Characters: what the game flow asks of the character module.
#pragma once
#include "core/types.h"

struct PropRecord;

void chrMake();
void chrLevelReset();
void chrLevelReset2();
void chrLevelReset3();
void chrLevelRestart();
void chrRestartAfter();
void chrPreload();
void chrUpdate();
void chrLevelEnd();
void chrLevelEnd2();
void chrCopyPoseMatrices();
// The health of a character object; above 0 while it lives.
f32 chrGetHealth(const PropRecord* chrProp);
