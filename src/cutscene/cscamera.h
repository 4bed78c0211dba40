// What the cutscene system gives the cameras: the camera channel of the cutscene in play
// and the animation camera tracks it sets up.
#pragma once
#include "core/types.h"

// The cutscene information record of the cutscene in play: word 0 its frame count, word 2
// its current time in seconds.
struct CsInfo {
    i32 frames;
    u32 word1;
    f32 time;
};
// The record of the cutscene in play, loaded first when `load` is 1 and none is; null when
// no cutscene information is loaded.
CsInfo* csinfoCurrent(u32 load);
u32 csCameraHasChannel();
// The camera channel's key of a frame: rotation quaternion, position in hundredths of a
// unit, lens value; any out may be null; nothing is written for a frame without a key.
void csCameraKey(i32 frame, f32 quaternion[4], f32 position[3], f32* lens);
u32 csCameraIsCut(const CsInfo* info);

// Animation camera tracks by number: the frame count (0: no such track) and one frame's
// sample (position, rotation quaternion, lens value), the frame limited to frames - 1.
constexpr i32 CS_CAMERA_TRACKS = 8;
i32 csCameraTrackFrames(i32 track);
void csCameraTrackSample(i32 track, i32 frame, f32 out[8]);
// The cutscene player sets a track up from its animation data (8 floats per frame).
void csCameraTrackSet(i32 track, const f32* samples, i32 frames);
