// Stand-in until voices fade: the voice is stopped at once and the caller's handle cleared.
#include "sound/soundfade.h"

#include "sound/sound.h"

void soundFadeOut(i32* handle, f32, f32, const Vector3*) {
    if (!handle) return;
    if (*handle != -1 && *handle != 0) soundStop(static_cast<SoundHandle>(*handle));
    *handle = -1;
}
