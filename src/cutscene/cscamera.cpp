#include "cutscene/cscamera.h"

#include <cstring>

namespace {
struct CameraTrack {
    const f32* samples;
    i32 frames;
};
CameraTrack s_tracks[CS_CAMERA_TRACKS];
}  // namespace

i32 csCameraTrackFrames(i32 track) {
    if (track < 0 || track >= CS_CAMERA_TRACKS || !s_tracks[track].samples) return 0;
    return s_tracks[track].frames;
}

void csCameraTrackSample(i32 track, i32 frame, f32 out[8]) {
    const i32 n = csCameraTrackFrames(track);
    if (n <= 0) return;
    if (frame > n - 1) frame = n - 1;
    if (frame < 0) frame = 0;
    std::memcpy(out, s_tracks[track].samples + 8 * frame, 8 * sizeof(f32));
}

void csCameraTrackSet(i32 track, const f32* samples, i32 frames) {
    if (track < 0 || track >= CS_CAMERA_TRACKS) return;
    s_tracks[track] = {frames > 0 ? samples : nullptr, frames > 0 ? frames : 0};
}
