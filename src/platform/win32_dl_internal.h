// Shared by the drawing layer's own files: the texture table as the drawing layer reads
// it, the device calls' error reports, and the buffer reservation.
#pragma once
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

// Reserves n vertices in dynamic buffer b and points the write pointer at them.
// A reservation larger than the buffer is cut to its capacity.
void dlReserve(i32 b, i32 n);
// Two texture coordinates written as they are (dlVertexUv scales them).
void dlVertexUvRaw(f32 u, f32 v);
// Device primitive and primitive count of n vertices of a primitive type.
u32 dlDevicePrimitive(i32 type);
u32 dlPrimitiveCount(u32 devicePrimitive, i32 n);
// Runs every pass of an effect around one DrawPrimitive.
void dlDrawPasses(GfxxEffect* effect, u32 primType, u32 start, u32 count, const char* drawText);
// The same for `runs` primitives one after another from `start`, each of its own count.
void dlDrawPassesRuns(GfxxEffect* effect, u32 primType, u32 start, const u32* counts, u32 runs);
