#include "fx/glass.h"

#include "fx/fxcalllog.h"
#include "core/rand.h"
#include "props/prop.h"

// Until breakable glass is built no object carries panes: queries find none.
i32 fxGlassFindSphere(PropRecord*, const SphereSweepQuery*, FxGlassHit*, i32, MotionContactList*) { return 0; }
i32 fxGlassFindBox(PropRecord*, const BoxQuery*, FxGlassHit*, i32, MotionContactList*) { return 0; }
i32 fxGlassFindCapsule(PropRecord*, const CapsuleQuery*, FxGlassHit*, i32, MotionContactList*) { return 0; }
void fxGlassShatter(FxGlassPane*, const Vector3*, i32) {}

namespace {
GlassHitList s_hits;
}  // namespace

GlassHitList* fxGlassHitList() { return &s_hits; }

// Until panes break, the hits are noted and the list emptied.
void fxGlassApplyHits(GlassHitList* list, i32 projType, f32, PropRecord*) {
    if (!list) return;
    fxCallLog("fxGlassApplyHits", projType, static_cast<i32>(list->count), nullptr);
    list->count = 0;
    list->stop = 0;
}

// The panes of an object come from its model parts' glass lists (in part order).
i32 fxGlassShatterRandom(PropRecord* object, f32, i32 force) {
    if (!object || object->glassCount <= 0 || !object->glassPanes) return 0;
    Ptr32<u8>* panes = static_cast<Ptr32<u8>*>(object->glassPanes.get());
    i32 broken = 0;
    for (i32 i = 0; i < object->glassCount; ++i) {
        FxGlassPane* pane = reinterpret_cast<FxGlassPane*>(panes[i].get());
        if (!pane || pane->state < 0.0f || pane->vertexCount < 3) continue;
        if (!force && (pane->flags & FX_GLASS_UNBREAKABLE)) continue;
        const FxGlassVertex* v = fxGlassVertices(pane);
        const f32 s = static_cast<f32>(randNext() * (1.0 / 4294967296.0));
        const f32 t = static_cast<f32>(randNext() * (1.0 / 4294967296.0));
        const Vector3 a = v[0].position, b = v[1].position, c = v[2].position;
        const Vector3 point = {a.x + s * (b.x - a.x) + t * (c.x - a.x), a.y + s * (b.y - a.y) + t * (c.y - a.y),
                               a.z + s * (b.z - a.z) + t * (c.z - a.z)};
        fxGlassShatter(pane, &point, force);
        ++broken;
    }
    fxCallLog("fxGlassShatterRandom", broken, force, nullptr);
    return broken;
}
