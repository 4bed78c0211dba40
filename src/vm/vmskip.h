// The script-cutscene skip fade and the script machine's sound words: what sound asks of it.
#pragma once
#include "core/types.h"

f32 vmSkipVolumeScale();      // 1.0, or 1 - the fade level while a skip fades
u32 vmSkipFadeActive();       // 1 while a skip fades
u32 vmCutscenePausesMusic();  // 1 while a script cutscene runs with its music flag set

extern u32 vmSoundState;      // the scripts' sound-state word, cleared by the level hooks
