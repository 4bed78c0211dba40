#include "vm/vmskip.h"

u32 vmSoundState;

// No skip fade runs until script cutscenes fade: full volume.
f32 vmSkipVolumeScale() { return 1.0f; }
u32 vmSkipFadeActive() { return 0; }

// Script cutscenes do not carry a music flag yet.
u32 vmCutscenePausesMusic() { return 0; }
