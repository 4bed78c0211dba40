// Shared by the drawing layer's own files: the texture table as the drawing layer reads
// it, the device calls' error reports, and the buffer reservation.
#pragma once
#include "host/gfxx.h"
#include "platform/win32_dl.h"
#include "platform/win32_em.h"
#include "platform/win32_log.h"

constexpr const char* DL_FILE = "win32_dl.cpp";

// Passes a device call's result through the error report with the call's text.
#define DL_CHECK(call, text) winReportError((call), DL_FILE, __LINE__, text)

// An entry handed out by the texture table: above its free-search cursor, below its count.
inline bool dlTextureValid(i32 index) {
    const TexturePool* pool = g_texturePool;
    return pool && pool->entries && index > pool->cursor && index < pool->count;
}
inline TextureEntry* dlTextureEntry(i32 index) { return &g_texturePool->entries[index]; }
inline i32 dlTextureCount() {
    const TexturePool* pool = g_texturePool;
    return pool && pool->entries ? pool->count : 0;
}

#if defined(__x86_64__) || defined(__i386__)
// The writers that go eight at a time where the processor has AVX2 and `narrow` at a time
// elsewhere: `chosen` is the width in use (0 until first asked), which a test may set to 8
// (only where the processor has AVX2), to `narrow`, or back to 0.
inline i32 dlVectorWidth(i32& chosen, i32 narrow) {
    if (!chosen) chosen = __builtin_cpu_supports("avx2") ? 8 : narrow;
    return chosen;
}
inline void dlVectorWidthForTests(i32& chosen, i32 width, i32 narrow) {
    chosen = width == 8 && __builtin_cpu_supports("avx2") ? 8 : width == narrow ? narrow : 0;
}
#endif

// Reserves n vertices in dynamic buffer b and points the write pointer at them.
// A reservation larger than the buffer is cut to its capacity.
void dlReserve(i32 b, i32 n);
// Two texture coordinates written as they are (dlVertexUv scales them).
void dlVertexUvRaw(f32 u, f32 v);
// Device primitive and primitive count of n vertices of a primitive type.
inline u32 dlDevicePrimitive(i32 type) {
    switch (type) {
    case 0: return GFXPT_POINTLIST;
    case 1: return GFXPT_LINESTRIP;
    case 2: return GFXPT_TRIANGLESTRIP;
    case 4: return GFXPT_LINELIST;
    default: return GFXPT_TRIANGLELIST;  // 3, 5 (quads as triangles), 6, 7
    }
}

inline u32 dlPrimitiveCount(u32 devicePrimitive, i32 n) {
    if (n <= 0) return 0;
    const u32 v = static_cast<u32>(n);
    switch (devicePrimitive) {
    case GFXPT_POINTLIST: return v;
    case GFXPT_LINESTRIP: return v - 1;
    case GFXPT_TRIANGLESTRIP: return v >= 2 ? v - 2 : 0;
    case GFXPT_LINELIST: return v / 2;
    case GFXPT_TRIANGLELIST: return v / 3;
    default: return 0;
    }
}
// Runs every pass of an effect around one DrawPrimitive, each pass begun and ended.
void dlDrawPassesEach(GfxxEffect* effect, u32 primType, u32 start, u32 count, const char* drawText);
// The same; an effect whose passes set no state draws each pass's program without beginning
// (what beginning, drawing and ending would show the draw). Every 2D draw comes here: inline.
inline void dlDrawPasses(GfxxEffect* effect, u32 primType, u32 start, u32 count, const char* drawText) {
    HResult hr = HR_OK;
    if (effect->DrawPassesPlain(primType, start, &count, 1, &hr)) {
        DL_CHECK(hr, drawText);
        return;
    }
    dlDrawPassesEach(effect, primType, start, count, drawText);
}
// The same for `runs` primitives one after another from `start`, each of its own count.
void dlDrawPassesRuns(GfxxEffect* effect, u32 primType, u32 start, const u32* counts, u32 runs);
