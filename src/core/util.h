// Small shared helpers: the one-buffer format function, token readers, CRC-32, a free-list
// pool, a bit set of unordered pairs, table lookups, a few number and vector helpers and
// three helpers of the model code.
#pragma once
#include "core/types.h"

struct ChrGunHand;
struct Matrix4;
struct PlayerGunHand;
struct Vector3;

// ---- Text ---------------------------------------------------------------------------------

constexpr int STRFORMAT_BUFFER_SIZE = 1024;

// printf-style formatting into one static buffer; the next call overwrites it.
// Results are cut at the buffer's size.
const char* strFormat(const char* format, ...) __attribute__((format(printf, 1, 2)));

// Skips white space at *cursor, then copies the next white-space-delimited word into out
// (at most outSize - 1 characters and a terminator; a longer word is cut) and moves the
// cursor past the whole word. Returns the number of characters stored, or -1 when no word
// follows (the cursor then stays after the white space).
i32 strReadToken(const char** cursor, char* out, u32 outSize);
// The next word's base-10 value (0 when there is none; saturated to the i32 range).
i32 strReadInt(const char** cursor);
// When find occurs in text, everything from its first occurrence on becomes replacement.
// textSize is the size of text's buffer: the result is cut to fit it.
void strReplaceTail(char* text, u32 textSize, const char* find, const char* replacement);

// ---- Checksums ------------------------------------------------------------------------------

// The CRC-32 of zlib and PNG (reflected polynomial 0xEDB88320, initial value and final
// inversion 0xFFFFFFFF); 0 for length 0.
u32 crc32(const void* data, u32 length);
i32 crc32Check(const void* data, u32 length, u32 expected);  // 1 when crc32 matches

// ---- Free-list pool -------------------------------------------------------------------------
// The caller owns the element storage, which must lie below 4 GiB (game memory or static
// data): the first word of each free element holds the address of the next free one.

struct FreeListPool {
    u8* memory;
    void* freeHead;
    u32 freeCount;
    u32 capacity;
};

// Elements are at least 4 bytes; allocation hands them out from the last one down.
void poolInit(FreeListPool* pool, u32 elementSize, void* memory, u32 count);
void* poolReset(FreeListPool* pool);  // returns the storage and empties the record
void* poolAlloc(FreeListPool* pool);  // null when none is free
void poolFree(FreeListPool* pool, void* element);
u32 poolFreeCount(const FreeListPool* pool);
u32 poolUsedCount(const FreeListPool* pool);

// ---- Pair bit set -------------------------------------------------------------------------
// One bit per unordered pair {a, b}, a != b, of n members: bit hi*(hi-1)/2 + lo.

struct PairBitSet {
    u8* bits;
    u32 n;
    u32 byteCount;
};

void pairSetInit(PairBitSet* set, u32 n);  // bits from level memory (zero after a level reset)
void pairSetClear(PairBitSet* set);
void pairSetAdd(PairBitSet* set, u32 a, u32 b);   // a == b or outside the set: ignored
i32 pairSetHas(const PairBitSet* set, u32 a, u32 b);

// ---- Numbers --------------------------------------------------------------------------------

// values[] sampled evenly over t in [0, 1], linearly interpolated; held at both ends.
f32 tableLerp(const f32* values, i32 count, f32 t);
f32 tableLerpStep(const f32* values, i32 count, f32 t);  // the same through the step 1/(count-1)
// Index of the smallest value (-1 for count < 1); an equal later value wins when randNext is odd.
i32 mathIndexOfMin(const f32* values, i32 count);
i32 mathBitCount(u32 v);
// 2*atan(tan(fov/2)/aspect) in degrees: the field of view across the other screen axis.
f32 mathFovScale(f32 fovDegrees, f32 aspect);
// Two unit vectors perpendicular to n and to each other; n is first normalised in place
// unless `normalised`.
void vecBasisFromNormal(Vector3* outA, Vector3* outB, Vector3* n, i32 normalised);

// ---- Model helpers ------------------------------------------------------------------------

// Vertex format of a mesh from its flags: 2 blended position with bone indices as a colour,
// 4 normal, 8 diffuse colour; always one texture coordinate.
u32 meshVertexFormat(u32 flags);

struct ModelFrameBox {  // 128 bytes of the per-frame arena
    f32 halfAxes[3][4];  // the three axis rows, halved (w 0)
    f32 halfOrigin[4];   // the translation row, halved (w 0)
    f32 extra[3][4];     // copied as given (w 0)
    f32 unused[4];
};
static_assert(sizeof(ModelFrameBox) == 128);

// Fills a new box from axes and the three vectors of extra and stores it in *owner.
void modelFrameBox(Ptr32<ModelFrameBox>* owner, const Matrix4* axes, const Vector3* extra);
// gunCallHandler with the hand's gun id inserted as the second argument, through the hook
// the gun module fills in at start-up (0 without it).
typedef u32 (*UtilGunCallFn)(i32 message, PlayerGunHand* playerHand, ChrGunHand* hand, void* out);
extern UtilGunCallFn utilGunCallHook;
u32 gunCallWithDef(i32 message, PlayerGunHand* playerHand, ChrGunHand* hand, void* out);
