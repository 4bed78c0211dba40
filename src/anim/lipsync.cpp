// Lip-sync curves from subtitle texts, and the jaw and head-shake corrections of the pose.
#include "anim/lipsyncint.h"

#include "anim/anim.h"
#include "anim/animbones.h"
#include "character/chrrecord.h"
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

void animJawApply(PropRecord* object) {
    ModelInstance* in = object ? object->model.get() : nullptr;
    ChrRecord* chr = chrRecordOf(object);
    if (!in || !chr || animSkelType(in) != ANIM_SKEL_HUMAN_23) return;
    animJawApplyToBone(object, chr, animNamedBone(in, SKEL_WORD_JAW));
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
