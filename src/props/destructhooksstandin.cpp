// Until debris pieces, breaking apart and toppling are built: each call is only recorded.
#include "props/destructhooks.h"

namespace {
DestructCallFn s_recorder;
}

void debrisSpawn(u32, const Vector3*, const Vector3*, i32 count, i32, i32) {
    if (s_recorder) s_recorder(0, nullptr, static_cast<f32>(count));
}
void propBreakIntoPieces(PropRecord* prop, f32 speed, i32, i32) {
    if (s_recorder) s_recorder(1, prop, speed);
}
void propTopple(PropRecord* prop, f32 speed) {
    if (s_recorder) s_recorder(2, prop, speed);
}
void destructSetCallRecorderForTests(DestructCallFn fn) { s_recorder = fn; }
