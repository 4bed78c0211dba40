// Flat quads: untextured screen rectangles of one colour each with whole-pixel corners, four
// small vertices a quad drawn through one fixed list of indices. The HUD's camera monitor
// darkens every pixel row of the view with up to three one-pixel rows a frame; written as six
// 20-byte vertices a quad its rows are some 220 KB a frame, and the time goes in the stores.
// Here a quad is 32 bytes.
#include "platform/win32_dl.h"

#include <cstring>

#include "platform/win32_dl_internal.h"
#include "platform/win32_frame.h"
#include "platform/win32_gfxstate.h"
#if defined(__x86_64__) || defined(__i386__)
#include <immintrin.h>
#endif

namespace {

// A vertex: x in the low and y in the high half of its first word (16-bit integers), then its
// A8R8G8B8 colour. A quad's four corners go top left, top right, bottom left, bottom right;
// its indices 0 1 2, 2 1 3 make the two triangles dlQuadVtx2DFlat writes, in its order.
constexpr u32 FLAT_STRIDE = 8;
constexpr u32 FLAT_QUAD_BYTES = 4 * FLAT_STRIDE;
// One full draw, and the vertices a draw may pass over to start its quads on a 32-byte boundary.
constexpr u32 FLAT_ALIGN_VERTICES = 32 / FLAT_STRIDE - 1;
constexpr u32 FLAT_VERTICES = 4 * static_cast<u32>(DL_FLAT_QUADS_MAX) + FLAT_ALIGN_VERTICES;
constexpr f32 FLAT_PLAIN_Z = 0.001f;  // the depth the plain way draws them at, as dlDrawRect does

const GfxVertexElement FLAT_LAYOUT[] = {
    {0, 0, GFXDECLTYPE_SHORT2, 0, GFXDECLUSAGE_POSITIONT, 0},
    {0, 4, GFXDECLTYPE_COLOR, 0, GFXDECLUSAGE_COLOR, 0},
    GFXDECL_END,
};

struct FlatBuffers {
    GfxVertexBuffer* vb;
    GfxIndexBuffer* ib;
    GfxVertexDeclaration* layout;
    u32 cursor;  // vertices
    bool fresh;  // the next lock discards
};
FlatBuffers s_buffers;

// The open draw: its quads' room and those written, where the next goes and the first vertex.
struct FlatDraw {
    bool open;
    bool plain;  // drawn as format 130 (recording, no buffers, or a test asking for it)
    bool locked;
    i32 room, written;
    u8* write;
    u32 first;
};
FlatDraw s_draw;
bool s_plainForTests = false;

template <class T> void releaseRef(T*& p) {
    if (p) p->Release();
    p = nullptr;
}

bool made() { return s_buffers.vb && s_buffers.ib && s_buffers.layout; }

// A coordinate as the vertex's 16-bit integer, saturated: past +-32767 lies outside any target
// the device makes, so a corner moved in to the limit covers the same pixels.
inline u32 flatCoord(i32 v) {
    const i32 c = v < -32768 ? -32768 : v > 32767 ? 32767 : v;
    return static_cast<u16>(static_cast<i16>(c));
}

inline u8* putQuad(u8* p, i32 x0, i32 y0, i32 x1, i32 y1, u32 argb) {
    const u32 a = flatCoord(x0), b = flatCoord(x1), t = flatCoord(y0) << 16, u = flatCoord(y1) << 16;
    const u32 words[8] = {a | t, argb, b | t, argb, a | u, argb, b | u, argb};
    std::memcpy(p, words, sizeof words);
    return p + FLAT_QUAD_BYTES;
}

#if defined(__x86_64__) || defined(__i386__)
[[gnu::target("avx2"), gnu::always_inline]] inline void putWide(u8* p, i32 row, __m256i q, __m256i xs) {
    _mm256_storeu_si256(reinterpret_cast<__m256i*>(p + FLAT_QUAD_BYTES * row), _mm256_or_si256(q, xs));
}

// Eight rows at a time: the rows' y and y + 1 saturated to 16 bits in one pack, moved into the
// high halves, paired with the colours and spread over each quad's four corners, the shared
// x0 and x1 or-ed into the low halves: one 32-byte store a quad.
[[gnu::target("avx2")]] u8* rowsWide(u8* p, i32 x0, i32 x1, const i32* ys, const u32* argb, i32 n) {
    const __m256i xs = _mm256_setr_epi32(static_cast<i32>(flatCoord(x0)), 0, static_cast<i32>(flatCoord(x1)), 0,
                                         static_cast<i32>(flatCoord(x0)), 0, static_cast<i32>(flatCoord(x1)), 0);
    const __m256i one = _mm256_set1_epi32(1), zero = _mm256_setzero_si256();
    for (i32 i = 0; i + 8 <= n; i += 8) {
        const __m256i y = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(ys + i));
        const __m256i c = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(argb + i));
        // Each lane of 128 bits: the 16-bit y of its four rows, then their y + 1.
        const __m256i s = _mm256_packs_epi32(y, _mm256_add_epi32(y, one));
        const __m256i top = _mm256_unpacklo_epi16(zero, s), bottom = _mm256_unpackhi_epi16(zero, s);
        // (top, colour) and (bottom, colour) of rows 0 1 | 4 5, then of rows 2 3 | 6 7.
        const __m256i t01 = _mm256_unpacklo_epi32(top, c), b01 = _mm256_unpacklo_epi32(bottom, c);
        const __m256i t23 = _mm256_unpackhi_epi32(top, c), b23 = _mm256_unpackhi_epi32(bottom, c);
        // (top, colour, bottom, colour) of rows 0 | 4, 1 | 5, 2 | 6, 3 | 7.
        const __m256i r04 = _mm256_unpacklo_epi64(t01, b01), r15 = _mm256_unpackhi_epi64(t01, b01);
        const __m256i r26 = _mm256_unpacklo_epi64(t23, b23), r37 = _mm256_unpackhi_epi64(t23, b23);
        // Each row's pair twice over: top left, top right, bottom left, bottom right.
        putWide(p, 0, _mm256_permute4x64_epi64(r04, 0x50), xs);
        putWide(p, 1, _mm256_permute4x64_epi64(r15, 0x50), xs);
        putWide(p, 2, _mm256_permute4x64_epi64(r26, 0x50), xs);
        putWide(p, 3, _mm256_permute4x64_epi64(r37, 0x50), xs);
        putWide(p, 4, _mm256_permute4x64_epi64(r04, 0xFA), xs);
        putWide(p, 5, _mm256_permute4x64_epi64(r15, 0xFA), xs);
        putWide(p, 6, _mm256_permute4x64_epi64(r26, 0xFA), xs);
        putWide(p, 7, _mm256_permute4x64_epi64(r37, 0xFA), xs);
        p += 8 * FLAT_QUAD_BYTES;
    }
    return p;
}

// 8: the rows eight at a time (the processor has AVX2); 1: one at a time.
i32 s_rowsWidth = 0;
i32 rowsWidth() { return dlVectorWidth(s_rowsWidth, 1); }
#endif

// A vertex reservation of the flat buffer, as dlReserve makes them: on from the last while it
// fits, from the start (discarding) when not. Its quads start on a 32-byte boundary, the
// vertices before it passed over: the writers store a quad at a time, and a store across two
// cache lines costs two.
u8* reserve(u32 n) {
    FlatBuffers& b = s_buffers;
    const u32 need = n + FLAT_ALIGN_VERTICES;
    u32 flags = GFXLOCK_NOOVERWRITE;
    if (b.cursor + need > FLAT_VERTICES || b.fresh) {
        b.cursor = 0;
        b.fresh = false;
        flags = GFXLOCK_DISCARD;
    }
    void* p = nullptr;
    if (hrFailed(DL_CHECK(b.vb->Lock(b.cursor * FLAT_STRIDE, need * FLAT_STRIDE, &p, flags), "flat.vb->Lock")) || !p)
        return nullptr;
    const u32 skip = static_cast<u32>((32 - (reinterpret_cast<uptr>(p) & 31)) & 31) / FLAT_STRIDE;
    s_draw.first = b.cursor + skip;
    b.cursor += skip + n;
    return static_cast<u8*>(p) + skip * FLAT_STRIDE;
}

}  // namespace

void dlFlatCreate() {
    if (!g_dev || made()) return;
    FlatBuffers& b = s_buffers;
    b.cursor = 0;
    b.fresh = true;
    if (!b.layout) DL_CHECK(g_dev->CreateVertexDeclaration(FLAT_LAYOUT, &b.layout), "CreateVertexDeclaration( flat )");
    if (!b.vb)
        DL_CHECK(g_dev->CreateVertexBuffer(FLAT_VERTICES * FLAT_STRIDE, GFXUSAGE_WRITEONLY | GFXUSAGE_DYNAMIC, 0,
                                           GFXPOOL_DEFAULT, &b.vb),
                 "CreateVertexBuffer( flat )");
    if (!b.ib) {
        constexpr u32 INDICES = 6 * static_cast<u32>(DL_FLAT_QUADS_MAX);
        if (hrFailed(DL_CHECK(g_dev->CreateIndexBuffer(INDICES * 2, GFXUSAGE_WRITEONLY, GFXFMT_INDEX16, GFXPOOL_MANAGED,
                                                       &b.ib),
                              "CreateIndexBuffer( flat )")))
            return;
        void* p = nullptr;
        if (hrFailed(DL_CHECK(b.ib->Lock(0, 0, &p, 0), "flat.ib->Lock")) || !p) {
            releaseRef(b.ib);
            return;
        }
        u16* k = static_cast<u16*>(p);
        for (u32 q = 0; q < static_cast<u32>(DL_FLAT_QUADS_MAX); ++q) {
            const u16 v = static_cast<u16>(4 * q);
            const u16 quad[6] = {v, static_cast<u16>(v + 1), static_cast<u16>(v + 2), static_cast<u16>(v + 2),
                                 static_cast<u16>(v + 1), static_cast<u16>(v + 3)};
            std::memcpy(k + 6 * q, quad, sizeof quad);
        }
        b.ib->Unlock();
    }
}

void dlFlatRelease() {
    releaseRef(s_buffers.vb);
    releaseRef(s_buffers.ib);
    releaseRef(s_buffers.layout);
    s_draw = {};
}

void dlFlatPlainForTests(bool plain) { s_plainForTests = plain; }

void dlFlatRowsWidthForTests(i32 width) {
#if defined(__x86_64__) || defined(__i386__)
    dlVectorWidthForTests(s_rowsWidth, width, 1);
#else
    (void)width;
#endif
}

void dlBeginFlatQuads(i32 quads) {
    FlatDraw& d = s_draw;
    if (d.open) dlEndFlatQuads();  // one left open goes out with what it holds
    d = {};
    d.room = quads < 0 ? 0 : quads > DL_FLAT_QUADS_MAX ? DL_FLAT_QUADS_MAX : quads;
    d.open = true;
    d.plain = s_plainForTests || g_state.recording || !made();
    if (d.plain) {
        dlBeginQuads(130, 2, d.room * 4, -1);
        return;
    }
    dlSetTexture(-1);
    if (d.room) d.write = reserve(static_cast<u32>(d.room) * 4);
    d.locked = d.write != nullptr;
    if (!d.locked) d.room = 0;
}

void dlFlatQuad(i32 x0, i32 y0, i32 x1, i32 y1, u32 argb) {
    FlatDraw& d = s_draw;
    if (!d.open) return;
    if (d.plain) {
        dlQuadVtx2DFlat(static_cast<f32>(x0), static_cast<f32>(y0), static_cast<f32>(x1), static_cast<f32>(y1),
                        FLAT_PLAIN_Z, argb);
        return;
    }
    if (d.written >= d.room) return;
    d.write = putQuad(d.write, x0, y0, x1, y1, argb);
    ++d.written;
}

void dlFlatQuadRows(i32 x0, i32 x1, const i32* ys, const u32* argb, i32 n) {
    FlatDraw& d = s_draw;
    if (!d.open || n <= 0) return;
    if (d.plain) {
        dlQuadRows2DFlat(static_cast<f32>(x0), static_cast<f32>(x1), FLAT_PLAIN_Z, ys, argb, n);
        return;
    }
    if (n > d.room - d.written) n = d.room - d.written;
    i32 i = 0;
#if defined(__x86_64__) || defined(__i386__)
    if (n >= 8 && rowsWidth() == 8) {
        i = n / 8 * 8;
        d.write = rowsWide(d.write, x0, x1, ys, argb, i);
    }
#endif
    for (; i < n; ++i) d.write = putQuad(d.write, x0, ys[i], x1, ys[i] + 1, argb[i]);
    d.written += n;
}

void dlEndFlatQuads() {
    FlatDraw& d = s_draw;
    if (!d.open) return;
    d.open = false;
    if (d.plain) {
        dlEnd();
        return;
    }
    if (d.locked) s_buffers.vb->Unlock();
    gfxstateFlush();
    GfxxEffect* effect = dlEffectForFormat(130);
    if (!effect || !d.written) return;
    const u32 triangles = 2 * static_cast<u32>(d.written);
    DL_CHECK(g_dev->SetVertexDeclaration(s_buffers.layout), "g_dev->SetVertexDeclaration( flat )");
    DL_CHECK(g_dev->SetStreamSource(0, s_buffers.vb, 0, FLAT_STRIDE), "g_dev->SetStreamSource( 0, flat.vb, 0, 8 )");
    DL_CHECK(g_dev->SetIndices(s_buffers.ib), "g_dev->SetIndices( flat.ib )");
    const i32 base = static_cast<i32>(d.first);
    HResult hr = HR_OK;
    if (effect->DrawIndexedPassesPlain(GFXPT_TRIANGLELIST, base, 0, triangles, &hr)) {
        DL_CHECK(hr, "g_dev->DrawIndexedPrimitive( flat )");
        return;
    }
    u32 passes = 0;
    effect->Begin(&passes, 0);
    for (u32 i = 0; i < passes; ++i) {
        effect->BeginPass(i);
        DL_CHECK(g_dev->DrawIndexedPrimitive(GFXPT_TRIANGLELIST, base, 0, 2 * triangles, 0, triangles),
                 "g_dev->DrawIndexedPrimitive( flat )");
        effect->EndPass();
    }
    effect->End();
}
