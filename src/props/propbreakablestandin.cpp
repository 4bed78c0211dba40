// Until breakable props and the animation flags have their own code: the simple break, and an
// animation that plays on its own and holds at its end.
#include "props/propbreakable.h"

#include "anim/anim.h"
#include "model/obinstance.h"
#include "props/destructible.h"
#include "props/prop.h"

void propBreakableOnDamage(void* damage) { damageSimpleBreak(damage); }

void propSetBreakPieces(PropRecord* prop, i32 n) {
    if (prop) prop->breakPieceCount = n;
}

// The prop's current animation runs on by the frame's ticks at its speed and stops on its last
// frame (or its first, played backwards), where it stays: the end is reached from then on.
void propAnimFlagTick(PropRecord* prop, i32) {
    AnimTrack* t = prop ? animCurrentTrack(prop) : nullptr;
    if (!t || t->animId <= 1) return;
    const AnimData* d = animGetData(static_cast<i32>(t->animId));
    if (!d || !(d->duration > 0.0f)) return;
    t->previousTime = t->time;
    t->time += animTickLength() * t->speed / 60.0f;
    t->endReached = 0;
    if (t->time >= d->duration) {
        t->time = d->duration;
        t->endReached = 1;
    } else if (t->time <= 0.0f && t->speed < 0.0f) {
        t->time = 0.0f;
        t->endReached = 1;
    }
}
