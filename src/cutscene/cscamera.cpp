#include "cutscene/cscamera.h"

#include "anim/anim.h"

#include <cstring>

namespace {
// A camera track: an animation record with its camera channel, a 32-byte key a frame.
struct CameraTrack {
    const AnimData* anim;
    i32 channel;
};
CameraTrack s_tracks[CS_CAMERA_TRACKS];

// The first channel of a record that holds whole camera keys (type 10), -1 when none. A
// streamed record keeps its keys in the stream, where no camera key is read from.
i32 cameraChannelOf(const AnimData* d) {
    if (!d || (d->flags & ANIMDATA_STREAMED) || d->frameCount < 1 || d->keyCount < 1 || !d->channels) return -1;
    for (i32 c = 0; c < d->channelCount; ++c) {
        const AnimChannel& ch = d->channels[c];
        if (ch.type == CS_CAMERA_CHANNEL_TYPE && ch.keyCount > 0 && ch.data) return c;
    }
    return -1;
}
}  // namespace

i32 csCameraTrackFrames(i32 track) {
    if (track < 0 || track >= CS_CAMERA_TRACKS || !s_tracks[track].anim) return 0;
    return s_tracks[track].anim->frameCount;
}

void csCameraTrackSample(i32 track, i32 frame, f32 out[8]) {
    const i32 n = csCameraTrackFrames(track);
    if (n <= 0) return;
    if (frame > n - 1) frame = n - 1;
    if (frame < 0) frame = 0;
    u32 key[8];
    animSampleRecord(s_tracks[track].anim, s_tracks[track].channel, frame, key);
    std::memcpy(out, key, sizeof key);
}

i32 csCameraTrackSet(i32 track, const AnimData* anim) {
    if (track < 0 || track >= CS_CAMERA_TRACKS) return 0;
    const i32 channel = cameraChannelOf(anim);
    s_tracks[track] = channel >= 0 ? CameraTrack{anim, channel} : CameraTrack{nullptr, 0};
    return channel >= 0 ? 1 : 0;
}

const AnimData* csCameraTrackAnim(i32 track) {
    return track >= 0 && track < CS_CAMERA_TRACKS ? s_tracks[track].anim : nullptr;
}

i32 csCameraTracksLevelSetup() {
    i32 n = 0;
    for (i32 id = ANIM_LIST_FIRST_ID; id <= ANIM_LIST_LAST_ID && n < CS_CAMERA_TRACKS; ++id)
        if (csCameraTrackSet(n, animGetData(id))) ++n;
    for (i32 t = n; t < CS_CAMERA_TRACKS; ++t) s_tracks[t] = {nullptr, 0};
    return n;
}
