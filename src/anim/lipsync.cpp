// Lip-sync curves from subtitle texts, and the jaw and head-shake corrections of the pose.
#include "anim/lipsyncint.h"

#include "anim/anim.h"
#include "anim/animbones.h"
#include "anim/animtrig.h"
#include "character/chrrecord.h"
#include "character/chrspeech.h"
#include "core/maths.h"
#include "core/mem.h"
#include "core/time.h"
#include "model/obinstance.h"
#include "platform/win32_dl.h"
#include "props/prop.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace {

constexpr f32 THIN_LIMIT = 0.025f;
constexpr f32 PI = 3.14159265f;
constexpr u32 ANIM_HIGH_NO_JAW = 1u << (40 - 32);

// What each byte of a text gives the curve: a value, nothing (an apostrophe) or a stop.
enum LetterCode : u8 { LETTER_NONE, LETTER_LOW, LETTER_MID, LETTER_HIGH, LETTER_SKIP, LETTER_STOP };
constexpr f32 LETTER_VALUES[4] = {0.0f, 0.2f, 0.3f, 0.4f};

constexpr LetterCode letterCode(u8 c) {
    if (c == 'a' || c == 'i' || c == 'o' || c == 'u') return LETTER_MID;
    if (c >= '0' && c <= '9') return LETTER_MID;
    if (c >= 'a' && c <= 'z') return LETTER_LOW;
    if (c == 'A' || c == 'I' || c == 'O' || c == 'U') return LETTER_HIGH;
    if (c >= 'A' && c <= 'Z') return LETTER_MID;
    if (c == '\'') return LETTER_SKIP;
    if (c == '.' || c == '!' || c == '?') return LETTER_STOP;
    return LETTER_NONE;
}

struct LetterTable {
    LetterCode code[256];
    constexpr LetterTable() : code() {
        for (i32 c = 0; c < 256; ++c) code[c] = letterCode(static_cast<u8>(c));
    }
};
constexpr LetterTable LETTERS;

}  // namespace

i32 animLipSyncValues(const char* text, f32 out[LIPSYNC_MAX_VALUES + 1]) {
    i32 n = 0;
    out[n++] = 0.0f;
    if (text) {
        if (const char* name = std::strstr(text, ": ")) text = name + 2;
        // A stop adds two values, so the last one may land on the final index.
        for (const char* p = text; *p && n < LIPSYNC_MAX_VALUES - 1; ++p) {
            const LetterCode code = LETTERS.code[static_cast<u8>(*p)];
            if (code == LETTER_SKIP) continue;
            if (code == LETTER_STOP) {
                out[n++] = 0.0f;
                out[n++] = 0.0f;
                continue;
            }
            out[n++] = LETTER_VALUES[code];
        }
    }
    while (n > 1 && out[n - 1] == 0.0f) --n;
    out[n++] = 0.0f;
    return n;
}

// Each value's deviation is measured against its unthinned neighbours, so it does not change
// as others are kept: the kept values are the 98 largest deviations above the limit, the first
// of equals winning, found in one pass (and a selection when more than 98 deviate).
i32 animLipSyncThin(const f32* v, i32 n, u8* kept) {
    std::memset(kept, 0, static_cast<size_t>(n));
    kept[0] = kept[n - 1] = 1;
    constexpr i32 ROOM = LIPSYNC_MAX_KEYS - 2;
    f32 dev[LIPSYNC_MAX_VALUES + 1];
    i32 over = 0;
    for (i32 j = 1; j < n - 1; ++j) {
        dev[j] = std::fabs(v[j] - (v[j - 1] + v[j + 1]) * 0.5f);
        if (dev[j] > THIN_LIMIT) ++over;
    }
    if (over <= ROOM) {
        for (i32 j = 1; j < n - 1; ++j) kept[j] = dev[j] > THIN_LIMIT ? 1 : 0;
        return 2 + over;
    }
    f32 sorted[LIPSYNC_MAX_VALUES + 1];
    i32 m = 0;
    for (i32 j = 1; j < n - 1; ++j)
        if (dev[j] > THIN_LIMIT) sorted[m++] = dev[j];
    std::nth_element(sorted, sorted + (ROOM - 1), sorted + m, [](f32 a, f32 b) { return a > b; });
    const f32 cut = sorted[ROOM - 1];
    i32 count = 0;
    for (i32 j = 1; j < n - 1; ++j)
        if (dev[j] > cut) kept[j] = 1, ++count;
    for (i32 j = 1; j < n - 1 && count < ROOM; ++j)
        if (dev[j] == cut) kept[j] = 1, ++count;
    return 2 + count;
}

LipSyncKey* animLipSyncFromText(const char* text, i32* count, void* buffer) {
    f32 v[LIPSYNC_MAX_VALUES + 1];
    u8 kept[LIPSYNC_MAX_VALUES + 1];
    const i32 n = animLipSyncValues(text, v);
    const i32 keys = animLipSyncThin(v, n, kept);
    const i32 at = count ? *count : 0;
    if (count) *count += keys;
    if (!buffer) return nullptr;
    LipSyncKey* first = static_cast<LipSyncKey*>(buffer) + at;
    LipSyncKey* out = first;
    for (i32 j = 0; j < n; ++j)
        if (kept[j]) *out++ = {1.0f - static_cast<f32>(j) / static_cast<f32>(n - 1), v[j]};
    return first;
}

void* animLipSyncAlloc(i32* count) {
    const i32 n = count ? *count : 0;
    if (count) *count = 0;
    if (n < 1) return nullptr;
    return memAlloc(static_cast<u32>(n) * sizeof(LipSyncKey), MEM_LEVEL);
}

// The keys run from t = 1 down to the closing key at t = 0. x outside [0, 1] and a cursor on
// the closing key stay on the curve instead of reading past its end.
f32 animLipSyncEval(const LipSyncKey** cursor, f32 x) {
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

void animJawApply(PropRecord* object) {
    ModelInstance* in = object ? object->model.get() : nullptr;
    ChrRecord* chr = chrRecordOf(object);
    if (!in || !chr || animSkelType(in) != ANIM_SKEL_HUMAN_23) return;
    animJawApplyToBone(object, chr, animNamedBone(in, SKEL_WORD_JAW));
}

namespace {

// The jaw's turn for the character's line now; 0 when its dominant animation keeps the jaw.
inline f32 jawAngleOf(PropRecord* object, ChrRecord* chr) {
    if (animHasFlags(object, 0, ANIM_HIGH_NO_JAW)) return 0.0f;
    return chrSpeechMouth(&chr->speech) * chr->speech.mouthScale;
}

// m = r x m for mtxRotationEuler's rotation, given the sines and cosines of its three angles.
// That rotation is the turn about z after the turn about x after the turn about y, each of
// which mixes two rows of m: the three are applied in turn.
void preRotateEuler(Matrix4* m, f32 sx, f32 cx, f32 sy, f32 cy, f32 sz, f32 cz) {
#if defined(__SSE2__)
    __m128 r0 = _mm_loadu_ps(m->m), r1 = _mm_loadu_ps(m->m + 4), r2 = _mm_loadu_ps(m->m + 8);
    const __m128 vsy = _mm_set1_ps(sy), vcy = _mm_set1_ps(cy);
    const __m128 y0 = _mm_sub_ps(_mm_mul_ps(vcy, r0), _mm_mul_ps(vsy, r2));
    r2 = _mm_add_ps(_mm_mul_ps(vsy, r0), _mm_mul_ps(vcy, r2));
    const __m128 vsx = _mm_set1_ps(sx), vcx = _mm_set1_ps(cx);
    const __m128 x1 = _mm_add_ps(_mm_mul_ps(vcx, r1), _mm_mul_ps(vsx, r2));
    r2 = _mm_sub_ps(_mm_mul_ps(vcx, r2), _mm_mul_ps(vsx, r1));
    const __m128 vsz = _mm_set1_ps(sz), vcz = _mm_set1_ps(cz);
    r0 = _mm_add_ps(_mm_mul_ps(vcz, y0), _mm_mul_ps(vsz, x1));
    r1 = _mm_sub_ps(_mm_mul_ps(vcz, x1), _mm_mul_ps(vsz, y0));
    _mm_storeu_ps(m->m, r0), _mm_storeu_ps(m->m + 4, r1), _mm_storeu_ps(m->m + 8, r2);
#else
    for (i32 j = 0; j < 4; ++j) {
        const f32 a = m->m[j], b = m->m[4 + j], c = m->m[8 + j];
        const f32 y0 = cy * a - sy * c, y2 = sy * a + cy * c;
        const f32 x1 = cx * b + sx * y2, x2 = cx * y2 - sx * b;
        m->m[j] = cz * y0 + sz * x1;
        m->m[4 + j] = cz * x1 - sz * y0;
        m->m[8 + j] = x2;
    }
#endif
}

// The jaw turned about z by its angle (when not 0), then the head by the shake of `shaker`
// (when it is above the threshold; null: no shake): the sines and cosines of the four angles
// are taken together.
[[gnu::always_inline]] inline void turnJawAndHead(Matrix4* jaw, f32 jawAngle, const ChrRecord* shaker, Matrix4* head) {
    const bool jawTurns = jaw && jawAngle != 0.0f;
    const bool shakes = head && shaker && shaker->shake[0] > 0.0001f;
    if (!jawTurns && !shakes) return;
    f32 angles[4] = {0.0f, 0.0f, 0.0f, jawTurns ? jawAngle : 0.0f};
    if (shakes) {
        const f32 a = shaker->shake[0];
        const f32 phases[4] = {shaker->shake[2], shaker->shake[3], shaker->shake[4], 0.0f};
        f32 s[4];
        animtrig::sin4(phases, s);
        angles[0] = s[0] * a, angles[1] = s[1] * a * 0.25f, angles[2] = s[2] * a * 0.5f;
    }
    f32 sn[4], cs[4];
    animtrig::sinCos4(angles, sn, cs);
    if (jawTurns) animPreRotateZ(jaw, sn[3], cs[3]);
    if (shakes) preRotateEuler(head, sn[0], cs[0], sn[1], cs[1], sn[2], cs[2]);
}

}  // namespace

void animJawApplyToBone(PropRecord* object, ChrRecord* chr, Matrix4* jaw) {
    if (jaw) turnJawAndHead(jaw, jawAngleOf(object, chr), nullptr, nullptr);
}

void animJawAndShakeApplyToBones(PropRecord* object, ChrRecord* chr, Matrix4* jaw, Matrix4* head) {
    turnJawAndHead(jaw, jaw ? jawAngleOf(object, chr) : 0.0f, chr, head);
}

void animShakeAdvance(ChrRecord* chr) {
    if (!chr) return;
    f32* s = chr->shake;  // amplitude, speed, three phases
    const f32 dt = gameTicksF;
    for (i32 tick = 0; tick < gameTicks; ++tick) {
        s[0] *= 0.9f;
        s[1] = s[1] * 0.5f + 0.0015f;
        for (i32 k = 0; k < 3; ++k) {
            f32& p = s[2 + k];
            p += static_cast<f32>(10 + k) * dt * s[1];
            for (i32 wraps = 0; p >= PI && wraps < 64; ++wraps) p -= 2.0f * PI;
        }
    }
}

void animShakeApply(PropRecord* object) {
    ModelInstance* in = object ? object->model.get() : nullptr;
    const ChrRecord* chr = chrRecordOf(object);
    if (!in || !chr || !(chr->shake[0] > 0.0001f)) return;
    animShakeApplyToBone(chr, animNamedBone(in, SKEL_WORD_HEAD));
}

void animShakeApplyToBone(const ChrRecord* chr, Matrix4* head) { turnJawAndHead(nullptr, 0.0f, chr, head); }

void animLipSyncDebugDraw(const LipSyncKey* line, f32 x) {
    if (!line) return;
    constexpr f32 LEFT = 40.0f, BASE = 440.0f, HEIGHT = 200.0f;
    const LipSyncKey* cursor = line;
    for (i32 i = 0; i <= 400; ++i) {
        const f32 t = 1.0f - static_cast<f32>(i) / 400.0f;
        const f32 v = animLipSyncEval(&cursor, t);
        const u32 colour = t >= x ? 0xffff4040u : 0xffffffffu;
        dlDrawLineF(LEFT + static_cast<f32>(i), BASE, LEFT + static_cast<f32>(i), BASE - v * HEIGHT, colour);
    }
}
