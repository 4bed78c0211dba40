/*
 * Collects independent helpers for text, checksums, storage, numbers and model data. Most work
 * only on what the caller passes in; the state kept here is the format buffer, the CRC table built
 * on first use, and the gun hook. The pool and the pair set keep their state in records that must
 * go through poolInit or pairSetInit before other calls. The pair set and the model box take their
 * memory from the game's allocators.
 */
#include "core/util.h"

#include "core/maths.h"
#include "core/mem.h"
#include "core/rand.h"
#include "host/gfx.h"

#include <cctype>
#include <cerrno>
#include <climits>
#include <cmath>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>

// ---- Text ---------------------------------------------------------------------------------

static char s_formatBuffer[STRFORMAT_BUFFER_SIZE];

// An earlier result must not be passed back as an argument: it would be read while the same buffer
// is being written.
const char* strFormat(const char* format, ...) {
    va_list args;
    va_start(args, format);
    std::vsnprintf(s_formatBuffer, sizeof s_formatBuffer, format, args);
    va_end(args);
    return s_formatBuffer;
}

i32 strReadToken(const char** cursor, char* out, u32 outSize) {
    const char* p = *cursor;
    while (*p != '\0' && std::isspace(static_cast<unsigned char>(*p))) p++;
    *cursor = p;
    if (*p == '\0') {
        if (outSize > 0) out[0] = '\0';
        return -1;
    }
    u32 stored = 0;
    while (*p != '\0' && !std::isspace(static_cast<unsigned char>(*p))) {
        // One byte stays reserved for the terminator while p moves on regardless: with outSize 4,
        // "hello" stores "hel", returns 3 and is skipped whole.
        if (stored + 1 < outSize) out[stored++] = *p;
        p++;
    }
    if (outSize > 0) out[stored] = '\0';
    *cursor = p;
    return static_cast<i32>(stored);
}

i32 strReadInt(const char** cursor) {
    char word[128];
    if (strReadToken(cursor, word, sizeof word) < 0) return 0;
    errno = 0;
    // strtoll stops at the first character that is no digit, so "12abc" gives 12. It saturates at
    // its own 64-bit limits, so the two range checks also catch numbers far too long.
    long long v = std::strtoll(word, nullptr, 10);
    if (v > INT_MAX) return INT_MAX;
    if (v < INT_MIN) return INT_MIN;
    return static_cast<i32>(v);
}

void strReplaceTail(char* text, u32 textSize, const char* find, const char* replacement) {
    char* at = std::strstr(text, find);
    if (at == nullptr) return;
    // With ".txt" found at offset 4 of a 10-byte buffer, room is 6: five characters and the
    // terminator.
    u32 room = textSize - static_cast<u32>(at - text);  // bytes from `at` to the buffer's end
    if (room == 0) return;
    u32 length = static_cast<u32>(std::strlen(replacement));
    if (length > room - 1) length = room - 1;
    // memmove allows the replacement to lie inside text itself.
    std::memmove(at, replacement, length);
    at[length] = '\0';
}

// ---- Checksums ------------------------------------------------------------------------------

static u32 s_crcTable[256];
static bool s_crcTableMade = false;

static void crc32MakeTable() {
    // Each entry is the result of pushing one byte value through eight single-bit steps, so crc32
    // can take a whole byte per lookup.
    for (u32 n = 0; n < 256; n++) {
        u32 c = n;
        for (int k = 0; k < 8; k++) c = (c & 1) ? 0xEDB88320u ^ (c >> 1) : c >> 1;
        s_crcTable[n] = c;
    }
    s_crcTableMade = true;
}

u32 crc32(const void* data, u32 length) {
    // Returns before data is touched, so data may be null here. The formula would give 0 as well,
    // since the initial value and the final inversion cancel.
    if (length == 0) return 0;
    if (!s_crcTableMade) crc32MakeTable();
    const u8* p = static_cast<const u8*>(data);
    u32 c = 0xFFFFFFFFu;
    for (u32 i = 0; i < length; i++) c = s_crcTable[(c ^ p[i]) & 0xFF] ^ (c >> 8);
    return c ^ 0xFFFFFFFFu;
}

i32 crc32Check(const void* data, u32 length, u32 expected) { return crc32(data, length) == expected ? 1 : 0; }

// ---- Free-list pool -------------------------------------------------------------------------

// The link word of a free element: a 4-byte address, as every record of the game keeps.
static void* poolNext(const void* element) {
    u32 word;
    std::memcpy(&word, element, sizeof word);
    return reinterpret_cast<void*>(static_cast<uptr>(word));
}

// The link overwrites the first four bytes of the element, so those contents are lost once it is
// free. memcpy keeps this valid for an unaligned element.
static void poolSetNext(void* element, void* next) {
    u32 word = ptr32Encode(reinterpret_cast<uptr>(next), "FreeListPool link");
    std::memcpy(element, &word, sizeof word);
}

void poolInit(FreeListPool* pool, u32 elementSize, void* memory, u32 count) {
    pool->memory = static_cast<u8*>(memory);
    pool->freeCount = count;
    pool->capacity = count;
    pool->freeHead = nullptr;
    // Each element links to the one before it: with count 3 the chain is 2, 1, 0, null, and the
    // head ends on element 2.
    for (u32 k = 0; k < count; k++) {
        u8* element = pool->memory + static_cast<uptr>(k) * elementSize;
        poolSetNext(element, k == 0 ? nullptr : element - elementSize);
        pool->freeHead = element;
    }
}

void* poolReset(FreeListPool* pool) {
    void* memory = pool->memory;
    pool->memory = nullptr;
    pool->freeHead = nullptr;
    pool->freeCount = 0;
    pool->capacity = 0;
    return memory;
}

void* poolAlloc(FreeListPool* pool) {
    void* element = pool->freeHead;
    if (element == nullptr) return nullptr;
    pool->freeHead = poolNext(element);
    pool->freeCount--;
    return element;
}

// Pushes onto the front, so the next poolAlloc returns this same element. It must be an element of
// this pool that is currently allocated; freeing it twice in a row would link it to itself.
void poolFree(FreeListPool* pool, void* element) {
    poolSetNext(element, pool->freeHead);
    pool->freeHead = element;
    pool->freeCount++;
}

u32 poolFreeCount(const FreeListPool* pool) { return pool->freeCount; }

u32 poolUsedCount(const FreeListPool* pool) { return pool->capacity - pool->freeCount; }

// ---- Pair bit set -------------------------------------------------------------------------

// Worked out in 64 bits: a large member count must not wrap the index into a wrong bit.
static u64 pairSetIndex(u32 a, u32 b) {
    // Ordering the two makes {1, 3} and {3, 1} the same bit: 3 * 2 / 2 + 1 = 4. Callers reject a
    // == b first, because {2, 2} would give 3, the bit of {3, 0}.
    u64 hi = a > b ? a : b;
    u64 lo = a > b ? b : a;
    return hi * (hi - 1) / 2 + lo;
}

void pairSetInit(PairBitSet* set, u32 n) {
    // Five members have 10 pairs, which take 2 bytes. Below two members there are no pairs, and
    // the test keeps n - 1 from wrapping at 0.
    u64 pairs = n < 2 ? 0 : static_cast<u64>(n) * (n - 1) / 2;
    u64 bytes = (pairs + 7) / 8;
    // A count too large for any buffer asks for the most there is, which fails as any
    // allocation that cannot be met does.
    if (bytes > 0xFFFFFFF0u) bytes = 0xFFFFFFF0u;
    set->n = n;
    set->byteCount = static_cast<u32>(bytes);
    // The request is rounded up to a multiple of 16. The cap above is itself such a multiple, so
    // adding 15 cannot wrap.
    set->bits = static_cast<u8*>(memAlloc((set->byteCount + 15) & ~15u, MEM_LEVEL));
}

void pairSetClear(PairBitSet* set) {
    if (set->bits != nullptr) std::memset(set->bits, 0, set->byteCount);
}

void pairSetAdd(PairBitSet* set, u32 a, u32 b) {
    if (a == b) return;
    u64 index = pairSetIndex(a, b);
    if ((index >> 3) >= set->byteCount) return;
    set->bits[index >> 3] |= static_cast<u8>(1u << (index & 7));
}

i32 pairSetHas(const PairBitSet* set, u32 a, u32 b) {
    if (a == b) return 0;
    u64 index = pairSetIndex(a, b);
    if ((index >> 3) >= set->byteCount) return 0;
    return (set->bits[index >> 3] >> (index & 7)) & 1;
}

// ---- Numbers --------------------------------------------------------------------------------

f32 tableLerp(const f32* values, i32 count, f32 t) {
    // With count 5 and t 0.3, x is 1.2: entry 1 weighs 0.8 and entry 2 weighs 0.2. The upper check
    // also keeps i + 1 inside the table.
    f32 x = static_cast<f32>(count - 1) * t;
    if (!(x >= 0.0f)) return values[0];  // NaN as well
    if (x >= static_cast<f32>(count - 1)) return values[count - 1];
    i32 i = static_cast<i32>(x);
    f32 f = x - static_cast<f32>(i);
    return values[i] * (1.0f - f) + values[i + 1] * f;
}

f32 tableLerpStep(const f32* values, i32 count, f32 t) {
    // Infinite for count 1, but x is then 0 or NaN and one of the two early returns is taken
    // before the step is used.
    f32 step = 1.0f / static_cast<f32>(count - 1);
    f32 x = static_cast<f32>(count - 1) * t;
    if (!(x >= 0.0f)) return values[0];
    if (x >= static_cast<f32>(count - 1)) return values[count - 1];
    i32 i = static_cast<i32>(x);
    f32 f = (t - static_cast<f32>(i) * step) / step;
    return values[i] * (1.0f - f) + values[i + 1] * f;
}

i32 mathIndexOfMin(const f32* values, i32 count) {
    if (count < 1) return -1;
    i32 best = 0;
    for (i32 i = 1; i < count; i++) {
        // A random number is drawn only on a tie, so the values decide how far the shared sequence
        // advances. Among three equal values a fair draw favours the last: 1/4, 1/4, 1/2.
        if (values[i] < values[best]) {
            best = i;
        } else if (values[i] == values[best] && (randNext() & 1) != 0) {
            best = i;
        }
    }
    return best;
}

i32 mathBitCount(u32 v) {
    i32 n = 0;
    // Each round clears the lowest set bit: 12 becomes 8, then 0, so the count is 2.
    for (; v != 0; v &= v - 1) n++;
    return n;
}

f32 mathFovScale(f32 fovDegrees, f32 aspect) {
    // For 90 degrees and aspect 4/3, tan(45) / (4/3) is 0.75, whose arctangent doubled is about
    // 73.7 degrees.
    f32 half = fovDegrees * MATHS_DEG_TO_RAD * 0.5f;
    return 2.0f * std::atan(std::tan(half) / aspect) * MATHS_RAD_TO_DEG;
}

void vecBasisFromNormal(Vector3* outA, Vector3* outB, Vector3* n, i32 normalised) {
    if (!normalised) {
        f32 len2 = n->x * n->x + n->y * n->y + n->z * n->z;
        if (len2 > 1e-7f) {
            f32 inv = 1.0f / std::sqrt(len2);
            n->x *= inv;
            n->y *= inv;
            n->z *= inv;
        }
    }
    // Dropping the smaller of x and y keeps the divisor away from zero: for a unit n the sum under
    // the root is at least 1/2. For n = (0, 0, 1) this gives A = (-1, 0, 0) and B = (0, -1, 0).
    if (std::fabs(n->x) >= std::fabs(n->y)) {
        f32 inv = 1.0f / std::sqrt(n->x * n->x + n->z * n->z);
        outA->x = -n->z * inv;
        outA->y = 0.0f;
        outA->z = n->x * inv;
    } else {
        f32 inv = 1.0f / std::sqrt(n->y * n->y + n->z * n->z);
        outA->x = 0.0f;
        outA->y = n->z * inv;
        outA->z = -n->y * inv;
    }
    Vector3 a = *outA;
    outB->x = n->y * a.z - n->z * a.y;
    outB->y = n->z * a.x - n->x * a.z;
    outB->z = n->x * a.y - n->y * a.x;
}

// ---- Model helpers ------------------------------------------------------------------------

u32 meshVertexFormat(u32 flags) {
    u32 format = (flags & 2) ? (FVF_XYZB1 | FVF_LASTBETA_D3DCOLOR | FVF_TEX1) : (FVF_XYZ | FVF_TEX1);
    if (flags & 4) format |= FVF_NORMAL;
    if (flags & 8) format |= FVF_DIFFUSE;
    return format;
}

void modelFrameBox(Ptr32<ModelFrameBox>* owner, const Matrix4* axes, const Vector3* extra) {
    ModelFrameBox* box = static_cast<ModelFrameBox*>(memdbAlloc(sizeof(ModelFrameBox)));
    // The loops below write only three of the four floats in a row, so this is what makes each w
    // 0.
    std::memset(box, 0, sizeof *box);
    for (int row = 0; row < 3; row++)
        for (int k = 0; k < 3; k++) box->halfAxes[row][k] = axes->m[4 * row + k] * 0.5f;
    for (int k = 0; k < 3; k++) box->halfOrigin[k] = axes->m[12 + k] * 0.5f;
    for (int i = 0; i < 3; i++) {
        box->extra[i][0] = extra[i].x;
        box->extra[i][1] = extra[i].y;
        box->extra[i][2] = extra[i].z;
    }
    *owner = box;
}

// Stands in until the hook is filled, so gunCallWithDef can call through it without a null test.
static u32 utilNoGunCall(i32, PlayerGunHand*, ChrGunHand*, void*) { return 0; }
UtilGunCallFn utilGunCallHook = utilNoGunCall;

u32 gunCallWithDef(i32 message, PlayerGunHand* playerHand, ChrGunHand* hand, void* out) {
    return utilGunCallHook(message, playerHand, hand, out);
}
