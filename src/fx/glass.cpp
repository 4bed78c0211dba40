#include "fx/glass.h"

#include "fx/fxcalllog.h"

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
