#include "frontend/frontend_soundopts.h"

// The defaults until a profile's options are applied: both switches on, music 6, effects 8
// and speech 10 sixteenths.
FrontendSoundOptions* frontendSoundOptions() {
    static FrontendSoundOptions options = {1, 1, 6, 8, 10};
    return &options;
}
