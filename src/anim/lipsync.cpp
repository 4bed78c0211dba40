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
#include <bit>
#include <cmath>
#include <cstring>
#include <emmintrin.h>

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

LipSyncKey* animLipSyncFromTextPlain(const char* text, i32* count, void* buffer) {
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

namespace {

// The lines as the level start builds them: each letter's value in tenths (0, 2, 3, 4), one
// byte each, so that sixteen letters are valued and weighed against their neighbours at once.
constexpr u8 TENTHS[4] = {0, 2, 3, 4};
constexpr f32 TENTH_VALUES[5] = {0.0f, 0.0f, LETTER_VALUES[1], LETTER_VALUES[2], LETTER_VALUES[3]};

// A byte's value in tenths (low nibble) and the number of values it adds (high nibble: none
// for an apostrophe, two for a stop, else one).
struct TenthsTable {
    u8 entry[256];
    constexpr TenthsTable() : entry() {
        for (i32 c = 0; c < 256; ++c) {
            const LetterCode code = letterCode(static_cast<u8>(c));
            entry[c] = code == LETTER_SKIP ? 0 : code == LETTER_STOP ? 0x20 : static_cast<u8>(0x10 | TENTHS[code]);
        }
    }
};
constexpr TenthsTable TENTHS_OF;

// With these four values a value deviates from its neighbours' mean by more than the limit
// exactly when twice it differs from their sum in tenths: every triple checked against the
// float test of the thinning.
constexpr bool tenthsRuleHolds() {
    for (i32 a = 0; a < 4; ++a)
        for (i32 b = 0; b < 4; ++b)
            for (i32 c = 0; c < 4; ++c) {
                f32 d = LETTER_VALUES[b] - (LETTER_VALUES[a] + LETTER_VALUES[c]) * 0.5f;
                if (d < 0.0f) d = -d;
                if ((d > THIN_LIMIT) != (2 * TENTHS[b] != TENTHS[a] + TENTHS[c])) return false;
            }
    return true;
}
static_assert(tenthsRuleHolds());

constexpr i32 TENTHS_ROOM = LIPSYNC_MAX_VALUES + 32;  // the values and the last block's overreach

// The tenths of sixteen bytes, and the number of them before the first apostrophe, stop or
// terminator (16 when there is none): those each give one value. Signed byte compares: the
// bytes from 0x80 on are no letters.
i32 blockTenths(const u8* p, u8* out) {
    const __m128i x = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p));
    auto is = [&](char c) { return _mm_cmpeq_epi8(x, _mm_set1_epi8(c)); };
    auto within = [](__m128i v, char lo, char hi) {
        return _mm_and_si128(_mm_cmpgt_epi8(v, _mm_set1_epi8(static_cast<char>(lo - 1))),
                             _mm_cmplt_epi8(v, _mm_set1_epi8(static_cast<char>(hi + 1))));
    };
    const __m128i special =
        _mm_or_si128(_mm_or_si128(_mm_or_si128(is('\''), is('.')), _mm_or_si128(is('!'), is('?'))), is('\0'));
    const __m128i lower = within(x, 'a', 'z'), upper = within(x, 'A', 'Z'), digit = within(x, '0', '9');
    const __m128i folded = _mm_or_si128(x, _mm_set1_epi8(0x20));
    auto folds = [&](char c) { return _mm_cmpeq_epi8(folded, _mm_set1_epi8(c)); };
    const __m128i vowel = _mm_or_si128(_mm_or_si128(folds('a'), folds('i')), _mm_or_si128(folds('o'), folds('u')));
    // Lower case 2, capitals 3, a vowel of either one more; digits 3.
    const __m128i one = _mm_set1_epi8(1);
    __m128i v = _mm_and_si128(_mm_or_si128(lower, upper), _mm_set1_epi8(2));
    v = _mm_add_epi8(v, _mm_and_si128(upper, one));
    v = _mm_add_epi8(v, _mm_and_si128(vowel, one));
    v = _mm_add_epi8(v, _mm_and_si128(digit, _mm_set1_epi8(3)));
    _mm_storeu_si128(reinterpret_cast<__m128i*>(out), v);
    return std::countr_zero(static_cast<u32>(_mm_movemask_epi8(special)) | 0x10000u);
}

// As animLipSyncValues, in tenths; the 16 bytes after the closing value are zero.
i32 lipSyncTenths(const char* text, u8* d) {
    constexpr i32 LAST = LIPSYNC_MAX_VALUES - 1;  // values are added while below this index
    i32 n = 0;
    d[n++] = 0;
    if (text) {
        if (const char* name = std::strstr(text, ": ")) text = name + 2;
        const u8* p = reinterpret_cast<const u8*>(text);
        const u8* end = p + std::strlen(text);
        // Runs of letters sixteen at a time, each apostrophe or stop on its own. The last bytes
        // are read from a copy ending in a terminator.
        alignas(16) u8 tail[16];
        while (p < end && n < LAST) {
            const u8* at = p;
            if (end - p < 16) {
                std::memset(tail, 0, sizeof tail);
                std::memcpy(tail, p, static_cast<size_t>(end - p));
                at = tail;
            }
            i32 m = blockTenths(at, d + n);
            if (m > LAST - n) m = LAST - n;
            p += m, n += m;
            if (m < 16 && p < end && n < LAST) {
                const u8 e = TENTHS_OF.entry[*p++];
                d[n] = d[n + 1] = e & 0xfu;  // a stop's two zeros; the second is overwritten otherwise
                n += e >> 4;
            }
        }
    }
    while (n > 1 && d[n - 1] == 0) --n;
    d[n++] = 0;
    std::memset(d + n, 0, 16);
    return n;
}

// Bytes 0xff where value j + k deviates from its neighbours. Past the closing value (zero,
// after a non-zero one) nothing deviates; the closing value itself always does when there is
// an interior.
__m128i deviatingBlock(const u8* d, i32 j) {
    const __m128i a = _mm_loadu_si128(reinterpret_cast<const __m128i*>(d + j - 1));
    const __m128i b = _mm_loadu_si128(reinterpret_cast<const __m128i*>(d + j));
    const __m128i c = _mm_loadu_si128(reinterpret_cast<const __m128i*>(d + j + 1));
    return _mm_xor_si128(_mm_cmpeq_epi8(_mm_add_epi8(b, b), _mm_add_epi8(a, c)), _mm_set1_epi8(-1));
}

// The interior values that deviate.
i32 deviatingCount(const u8* d, i32 n) {
    if (n <= 2) return 0;
    __m128i sum = _mm_setzero_si128();
    for (i32 j = 1; j < n; j += 16)
        sum = _mm_add_epi64(sum, _mm_sad_epu8(_mm_and_si128(deviatingBlock(d, j), _mm_set1_epi8(1)), _mm_setzero_si128()));
    return _mm_cvtsi128_si32(sum) + _mm_extract_epi16(sum, 4) - 1;  // less the closing value
}

}  // namespace

// Each value's deviation is measured against its unthinned neighbours, so when no more than
// 98 deviate all of them are kept and the count needs no deviations but their number. Only a
// long line with more goes the plain way, for the 98 largest.
LipSyncKey* animLipSyncFromText(const char* text, i32* count, void* buffer) {
    constexpr i32 ROOM = LIPSYNC_MAX_KEYS - 2;
    alignas(16) u8 d[TENTHS_ROOM];
    const i32 n = lipSyncTenths(text, d);
    const i32 over = deviatingCount(d, n);
    const i32 keys = 2 + (over < ROOM ? over : ROOM);
    if (!buffer) {
        if (count) *count += keys;
        return nullptr;
    }
    if (over > ROOM) return animLipSyncFromTextPlain(text, count, buffer);
    const i32 at = count ? *count : 0;
    if (count) *count += keys;
    // The kept indices and values in order (the closing one among the deviating ones but for
    // a line of two), then the times four at a time (the same division), written in pairs.
    alignas(16) i32 kept[LIPSYNC_MAX_KEYS + 4];
    alignas(16) f32 value[LIPSYNC_MAX_KEYS + 4];
    kept[0] = 0;
    value[0] = 0.0f;
    i32 k = 1;
    if (n == 2) {
        kept[k] = 1;
        value[k++] = 0.0f;
    }
    for (i32 j = 1; j < n; j += 16)
        for (u32 bits = static_cast<u32>(_mm_movemask_epi8(deviatingBlock(d, j))); bits; bits &= bits - 1) {
            const i32 index = j + std::countr_zero(bits);
            kept[k] = index;
            value[k++] = TENTH_VALUES[d[index]];
        }
    LipSyncKey* first = static_cast<LipSyncKey*>(buffer) + at;
    const __m128 span = _mm_set1_ps(static_cast<f32>(n - 1)), one = _mm_set1_ps(1.0f);
    auto times = [&](i32 i) {
        return _mm_sub_ps(one, _mm_div_ps(_mm_cvtepi32_ps(_mm_load_si128(reinterpret_cast<const __m128i*>(kept + i))), span));
    };
    i32 i = 0;
    for (; i + 4 <= k; i += 4) {
        const __m128 t = times(i), v = _mm_load_ps(value + i);
        _mm_storeu_ps(&first[i].t, _mm_unpacklo_ps(t, v));
        _mm_storeu_ps(&first[i + 2].t, _mm_unpackhi_ps(t, v));
    }
    if (i < k) {
        kept[k] = kept[k + 1] = kept[k + 2] = 0;  // the spare lanes
        alignas(16) f32 t[4];
        _mm_store_ps(t, times(i));
        for (i32 lane = 0; i < k; ++i, ++lane) first[i] = {t[lane], value[i]};
    }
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
