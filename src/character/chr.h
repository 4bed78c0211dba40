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

// What the script machine asks of characters.
PropRecord* chrFindByTag(u32 tag);     // the first live character with the tag, or null
PropRecord* chrFindById(i32 key);      // the first live character whose spawn key is key
u32 chrCurrentScript(PropRecord* chr); // its first runnable script id, or 0
i32 chrIsScriptReady(PropRecord* chr);
i32 chrTakeForScript(PropRecord* chr, u32 scriptId);  // 0 ready, 1 switching, 2 refused, 3 held
void chrDespawn(PropRecord* chr);
