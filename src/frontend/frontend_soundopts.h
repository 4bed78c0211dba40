// The sound settings of the options screens, read by sound on every use.
#pragma once
#include "core/types.h"

struct FrontendSoundOptions {
    u8 effectsOn;       // 0 silences every effect voice
    u8 musicOn;
    i32 musicVolume;    // sixteenths
    i32 effectsVolume;
    i32 speechVolume;
};

// Never null: the live settings (tests may change them).
FrontendSoundOptions* frontendSoundOptions();
