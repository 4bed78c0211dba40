// The animation that leads a character's pose, read in line by the per-frame movement code
// that tests its flags several times a frame.
#pragma once
#include "anim/anim.h"
#include "core/types.h"
#include "model/obinstance.h"
#include "props/prop.h"

// The blended-in track while a blend runs, else the first.
inline const AnimTrack& chrLeadingTrack(const ModelInstance* in) {
    return in->blendValue > 0.0f ? in->trackB : in->trackA;
}

// Its flag word as animHasFlags tests it: 0 while the animation is not loaded or without a model.
inline u64 chrLeadingAnimFlags(const PropRecord* object) {
    const ModelInstance* in = object->model.get();
    return in ? animLoadedFlags(static_cast<i32>(chrLeadingTrack(in).animId)) : 0;
}

// Whether a blend runs, as animIsBlending answers.
inline bool chrAnimBlending(const ModelInstance* in) { return in && in->blendValue != 0.0f; }
