#include "fx/glass.h"

// Until breakable glass is built no object carries panes: queries find none.
i32 fxGlassFindSphere(PropRecord*, const SphereSweepQuery*, FxGlassHit*, i32, MotionContactList*) { return 0; }
i32 fxGlassFindBox(PropRecord*, const BoxQuery*, FxGlassHit*, i32, MotionContactList*) { return 0; }
i32 fxGlassFindCapsule(PropRecord*, const CapsuleQuery*, FxGlassHit*, i32, MotionContactList*) { return 0; }
void fxGlassShatter(FxGlassPane*, const Vector3*, i32) {}
