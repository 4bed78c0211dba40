// Until the panes' blast response is built no pane cracks: each call is only recorded.
#include "fx/fxglassblast.h"

namespace {
FxGlassBlastFn s_recorder;
}

void fxGlassBlast(PropRecord* object, const DamageRecord*, f32 strength, const f32* box) {
    if (s_recorder) s_recorder(object, strength, box != nullptr);
}
void fxGlassBlastSetRecorderForTests(FxGlassBlastFn fn) { s_recorder = fn; }
