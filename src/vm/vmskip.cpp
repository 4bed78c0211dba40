#include "vm/vmskip.h"

// No skip fade runs until script cutscenes fade: full volume.
f32 vmSkipVolumeScale() { return 1.0f; }
