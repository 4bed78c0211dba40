// Until the player's hurt flash and kick are built: each call is only recorded (the death is
// the player's own, playerfall.cpp; the hit reaction playerreact.cpp).
#include "player/playerdamage.h"

#include "core/maths.h"

namespace {
PlayerDamageCallFn s_recorder;
void record(i32 kind, f32 a, f32 b) {
    if (s_recorder) s_recorder(kind, a, b);
}
}  // namespace

void playerSetHurtFlash(PlayerRecord*, f32 strength, f32 fade) { record(2, strength, fade); }
void playerSetKick(PlayerRecord*, const Vector3* v) { record(3, v ? v->x : 0.0f, v ? v->z : 0.0f); }
void playerSetDamageCallRecorderForTests(PlayerDamageCallFn fn) { s_recorder = fn; }
