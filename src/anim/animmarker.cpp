// Markers: frames tagged with a mask, tested in whole frames of the dominant track.
#include "anim/anim.h"
#include "anim/animobj.h"
#include "model/obinstance.h"

namespace {

// The dominant track's current and previous frames; false without a track.
bool frames(PropRecord* object, i32* id, i32* current, i32* previous) {
    const AnimTrack* t = animCurrentTrack(object);
    // The outputs are left unset here, so callers must return before reading them.
    if (!t) return false;
    *id = static_cast<i32>(t->animId);
    animTrackFrames(t, current, previous);
    return true;
}

}  // namespace

// Finds the frame of the nth marker, counted from 1 in list order, that shares any bit with mask.
// With masks 1, 2, 3, asking for mask 2 and n = 2 gives the third marker. Too few matches, no list
// or n below 1 give -1.
i32 animMarkerFrame(i32 id, u32 mask, i32 n) {
    const AnimMarkerList* list = animGetMarkers(id);
    if (!list || n < 1) return -1;
    for (i32 i = 0; i < list->count; ++i) {
        if (!(list->markers[i].mask & mask)) continue;
        if (--n == 0) return list->markers[i].frame;
    }
    return -1;
}

i32 animHasMarkers(PropRecord* object) {
    const AnimTrack* t = animCurrentTrack(object);
    return t && animGetMarkers(static_cast<i32>(t->animId)) ? 1 : 0;
}

i32 animHasMarkerMask(PropRecord* object, u32 mask) {
    const AnimTrack* t = animCurrentTrack(object);
    return t && animMarkerFrame(static_cast<i32>(t->animId), mask, 1) >= 0 ? 1 : 0;
}

// The span leaves out p and includes c, so a marker fires once as frames advance. From 10 to 12 it
// holds 11 and 12; when c is below p the track has wrapped, and 28 to 2 holds 29 and up, and 0 to
// 2. Equal frames hold nothing.
i32 animMarkerInSpan(i32 m, i32 c, i32 p) {
    if (p <= c) return p < m && m <= c ? 1 : 0;
    return m > p || m <= c ? 1 : 0;
}

i32 animMarkerCrossed(PropRecord* object, u32 mask, i32 n) {
    i32 id, c, p;
    if (!frames(object, &id, &c, &p)) return 0;
    const i32 m = animMarkerFrame(id, mask, n);
    return m >= 0 ? animMarkerInSpan(m, c, p) : 0;
}

i32 animMarkerPassed(PropRecord* object, u32 mask) {
    i32 id, c, p;
    if (!frames(object, &id, &c, &p)) return 0;
    const AnimMarkerList* list = animGetMarkers(id);
    if (!list) return 0;
    for (i32 i = 0; i < list->count; ++i)
        if ((list->markers[i].mask & mask) && animMarkerInSpan(list->markers[i].frame, c, p)) return 1;
    return 0;
}

// Three results: -1 without a track or marker, else whether the frame is at or past it.
i32 animMarkerReached(PropRecord* object, u32 mask, i32 n) {
    i32 id, c, p;
    if (!frames(object, &id, &c, &p)) return -1;
    const i32 m = animMarkerFrame(id, mask, n);
    if (m < 0) return -1;
    return c >= m ? 1 : 0;
}

i32 animMarkerWindow(PropRecord* object, u32 startMask, u32 endMask, i32* crossed) {
    i32 id, c, p;
    if (!frames(object, &id, &c, &p)) return 0;
    // Pairs the nth start with the nth end and stops when either runs out. Starts 5, 20 and ends
    // 10, 30 put frame 22 in the second window; an end frame is already outside. crossed is
    // written only on a hit.
    for (i32 n = 1;; ++n) {
        const i32 s = animMarkerFrame(id, startMask, n);
        const i32 e = animMarkerFrame(id, endMask, n);
        if (s < 0 || e < 0) return 0;
        if (c >= s && c < e) {
            if (crossed) *crossed = animMarkerInSpan(s, c, p);
            return 1;
        }
    }
}

i32 animOverlayMarkerReached(const ModelInstance* in, u32 mask, i32 n) {
    if (!in || in->overlay.first.animId == 0) return 0;
    // The second track takes over as soon as it has an animation; id 0 marks an empty one.
    const AnimTrack& t = in->overlay.second.animId ? in->overlay.second : in->overlay.first;
    const i32 m = animMarkerFrame(static_cast<i32>(t.animId), mask, n);
    return m >= 0 && animTrackFrame(&t) >= m ? 1 : 0;
}

i32 animCurrentFrame(PropRecord* object) {
    const AnimTrack* t = animCurrentTrack(object);
    return t ? animTrackFrame(t) : 0;
}
