// Lip sync: the mouth-opening curve of a spoken line, made from its subtitle text (not from
// the sound), thinned to its most telling points; the jaw rotation it drives and the damped
// head shake, both applied to the bones after the pose.
#pragma once
#include "core/types.h"

struct PropRecord;
struct ChrRecord;
struct Matrix4;

// One point of a line's curve: t runs from 1 at the start of the line down to 0 at its end
// (the fraction of the line still to come).
struct LipSyncKey {
    f32 t;
    f32 value;
};
static_assert(sizeof(LipSyncKey) == 8);

constexpr i32 LIPSYNC_MAX_VALUES = 348;   // per line, before thinning
constexpr i32 LIPSYNC_MAX_KEYS = 100;     // per line, after thinning

// Builds one line's keys. Without a buffer it only adds the line's key count (2..100) to
// *count and returns null; with one it writes the keys at buffer + *count keys, adds the
// count and returns the line's first key. Callers count every line, allocate, then fill.
LipSyncKey* animLipSyncFromText(const char* text, i32* count, void* buffer);
// Level memory for *count keys (null below 1); resets *count to 0 for the filling pass.
void* animLipSyncAlloc(i32* count);
// The curve's value at x (clamped to [0, 1]); the cursor names the key pair in use and moves
// on as x falls. 0 for a null cursor. The keys run from t = 1 down to the closing key at t = 0:
// x outside [0, 1] and a cursor on the closing key stay on the curve instead of reading past
// its end.
inline f32 animLipSyncEval(const LipSyncKey** cursor, f32 x) {
    if (!cursor || !*cursor) return 0.0f;
    if (!(x >= 0.0f)) x = 0.0f;
    if (x > 1.0f) x = 1.0f;
    const LipSyncKey* k = *cursor;
    while (k->t > 0.0f && x < k[1].t) ++k;
    *cursor = k;
    if (!(k->t > 0.0f)) return k->value;
    const f32 span = k[1].t - k->t;
    f32 u = span != 0.0f ? (x - k->t) / span : 1.0f;
    if (u < 0.0f) u = 0.0f;
    if (u > 1.0f) u = 1.0f;
    return (1.0f - u) * k->value + u * k[1].value;
}

// The jaw follows the character's current line (23-bone human skeletons only).
void animJawApply(PropRecord* object);
// The head shake: advanced once per elapsed tick by the character's late tick, applied to the
// head bone after the pose.
void animShakeAdvance(ChrRecord* chr);
void animShakeApply(PropRecord* object);
// The same two on the bone already looked up (the jaw bone, the head bone; null: nothing), for
// the pass after the pose that turns several bones of the character's own instance.
void animJawApplyToBone(PropRecord* object, ChrRecord* chr, Matrix4* jaw);
void animShakeApplyToBone(const ChrRecord* chr, Matrix4* head);
// Both, the jaw first (null bones: that one not).
void animJawAndShakeApplyToBones(PropRecord* object, ChrRecord* chr, Matrix4* jaw, Matrix4* head);

// A debugging aid: the curve as 401 vertical screen lines, the part already said in red.
void animLipSyncDebugDraw(const LipSyncKey* line, f32 x);
