// The range of indices an indexed draw checks against its stream, read from the blocks each
// index buffer keeps: over long lists rewritten in parts, 16- and 32-bit, every draw of a random
// range is refused exactly when one of its indices lies outside the stream, and hands over the
// lowest and highest vertex it reads.
#include <algorithm>
#include <cstring>
#include <random>
#include <vector>

#include "gfx_draw_fixture.h"

namespace {

TEST_F(GfxDrawTest, IndexedDrawsFindTheirRangeFromTheKeptBlocksAsFromEveryIndex) {
    std::mt19937 rng(81);
    for (const GfxFormat format : {GFXFMT_INDEX16, GFXFMT_INDEX32}) {
        const bool wide = format == GFXFMT_INDEX32;
        const u32 size = wide ? 4 : 2;
        constexpr u32 INDICES = 3 * 1000 + 2 * GfxIndexBuffer::SPAN_BLOCK + 7;  // blocks and a piece of one
        constexpr u32 VERTICES = 5000;
        GfxVertexBuffer* vb = nullptr;
        ASSERT_EQ(device->CreateVertexBuffer(VERTICES * 16, 0, 0, GFXPOOL_DEFAULT, &vb), HR_OK);
        GfxIndexBuffer* ib = nullptr;
        ASSERT_EQ(device->CreateIndexBuffer(INDICES * size, 0, format, GFXPOOL_MANAGED, &ib), HR_OK);
        std::vector<u32> kept(INDICES, 0);  // the buffer starts all zero
        device->SetFVF(FVF_XYZ | FVF_DIFFUSE);
        device->SetStreamSource(0, vb, 0, 16);
        device->SetIndices(ib);
        for (i32 round = 0; round < 300; ++round) {
            // Now and then a part of the buffer written anew (a whole lock or a piece of one),
            // mostly inside the stream, a few indices past it.
            if (round % 4 == 0) {
                const u32 from = rng() % INDICES, n = 1 + rng() % std::min<u32>(INDICES - from, 700);
                const bool whole = rng() % 5 == 0;
                void* p = nullptr;
                ASSERT_EQ(ib->Lock(whole ? 0 : from * size, whole ? 0 : n * size, &p, 0), HR_OK);
                u8* at = static_cast<u8*>(p) + (whole ? from * size : 0);
                for (u32 i = 0; i < n; ++i) {
                    u32 v = rng() % 80 == 0 ? VERTICES + rng() % 20 : rng() % 200 + (from + i) / 2;
                    if (!wide) v &= 0xFFFF;
                    kept[from + i] = v;
                    std::memcpy(at + i * size, &v, size);
                }
                ib->Unlock();
            }
            const u32 start = rng() % (INDICES - 3);
            const u32 triangles = 1 + rng() % ((INDICES - start) / 3);
            const i32 base = static_cast<i32>(rng() % 40) - 20;
            i64 lo = INT64_MAX, hi = -1;
            for (u32 i = start; i < start + 3 * triangles; ++i) {
                lo = std::min<i64>(lo, base + static_cast<i64>(kept[i]));
                hi = std::max<i64>(hi, base + static_cast<i64>(kept[i]));
            }
            const bool fits = lo >= 0 && hi < VERTICES;
            nullOutputClearCalls();
            const size_t before = nullDraws().size();
            ASSERT_EQ(device->DrawIndexedPrimitive(GFXPT_TRIANGLELIST, base, 0, VERTICES, start, triangles),
                      fits ? HR_OK : HR_GFX_INVALIDCALL)
                << "round " << round << " from " << start << ", " << triangles << " triangles, base " << base;
            ASSERT_EQ(nullDraws().size(), before + (fits ? 1 : 0));
            if (!fits) continue;
            EXPECT_EQ(nullDraws().back().firstVertex, static_cast<u32>(lo)) << round;
            EXPECT_EQ(nullDraws().back().vertexCount, static_cast<u32>(hi - lo + 1)) << round;
        }
        device->SetIndices(nullptr);
        device->SetStreamSource(0, nullptr, 0, 0);
        ib->Release();
        vb->Release();
    }
}

}  // namespace
