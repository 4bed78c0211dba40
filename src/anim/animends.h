// The root channel's first and last key positions of each loaded animation, decoded once when
// its data is set (unscaled), so that a placement at an animation's end reads them without
// decoding them again: the same floats as animSampleKeyPosition(data, 0, 0 or keyCount - 1,
// pos, scale). Streamed animations are not kept: their keys come from the stream as it plays.
#pragma once
#include "anim/anim.h"

struct AnimRootEnds {
    const AnimData* data;      // the record the ends were decoded from; null: none kept
    u32 decoded;               // 0: the keys leave a position as the caller filled it
    f32 first[3], last[3];
};
extern AnimRootEnds g_animRootEnds[ANIM_DATA_IDS];
// Called wherever the data of an id is set (registration, animSetData, the cutscene blob).
void animKeepRootEnds(i32 id, const AnimData* data);
// first and last as animSampleKeyPosition leaves them for keys 0 and keyCount - 1 of channel 0
// of data, the record set under id.
inline void animRootEnds(i32 id, const AnimData* data, f32 scale, f32 first[3], f32 last[3]) {
    const AnimRootEnds* e = static_cast<u32>(id) < static_cast<u32>(ANIM_DATA_IDS) ? &g_animRootEnds[id] : nullptr;
    if (!data) return;
    if (!e || e->data != data) {
        animSampleKeyPosition(data, 0, 0, first, scale);
        animSampleKeyPosition(data, 0, data->keyCount - 1, last, scale);
        return;
    }
    if (!e->decoded) return;
    for (i32 i = 0; i < 3; ++i) first[i] = e->first[i] * scale, last[i] = e->last[i] * scale;
}
