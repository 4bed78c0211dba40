// What the recorded screen-space draws put on each pixel, for tests that change how a picture
// is drawn and not the picture: each draw's triangles rasterised by the top-left rule, and for
// every pixel an order-sensitive digest of the fragments it takes (the draw's textures,
// program and render states, the triangle's colour and texture coordinates at the pixel).
// Two ways of drawing that give each pixel the same fragments in the same order give the same
// picture under any blending and any textures. With the scissor test on, a draw's fragments
// outside its scissor rectangle are dropped; the target drawn into goes into every fragment.
#pragma once
#include "host/null/null_output.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <vector>

struct DrawCoverage {
    i32 width, height;
    f32 sampleOffset;                 // where a pixel is sampled: 0 (integer corners) or 0.5 (centres)
    std::vector<std::uint64_t> digest;  // per pixel, rows from the top
    std::uint64_t fragments = 0;

    DrawCoverage(i32 w, i32 h, f32 offset) : width(w), height(h), sampleOffset(offset), digest(size_t(w) * h, 0) {}

    struct Vtx {
        f32 x, y;
        u32 colour;
        f32 u, v;
    };

    static std::uint64_t mix(std::uint64_t h, std::uint64_t v) {
        h ^= v + 0x9E3779B97F4A7C15ull + (h << 6) + (h >> 2);
        return h * 0xFF51AFD7ED558CCDull;
    }
    static std::uint64_t bitsOf(f32 f) {
        u32 b;
        std::memcpy(&b, &f, 4);
        return b;
    }

    // Screen-space draws of the triangle kinds, indexed or not: each vertex's position (x, y),
    // colour and first texture coordinates where its layout puts them.
    void add(const NullDraw& d) {
        std::uint64_t state = reinterpret_cast<std::uintptr_t>(d.textures[0]);
        for (u32 r : d.renderStates) state = mix(state, r);
        for (char c : d.program) state = mix(state, static_cast<u8>(c));
        state = mix(state, d.target);
        clip = d.renderStates[GFXRS_SCISSORTESTENABLE] ? d.scissor : GfxRect{0, 0, width, height};
        const std::vector<Vtx> v = listed(d);
        const size_t n = v.size();
        if (d.primitive == GFXPT_TRIANGLELIST) {
            for (size_t i = 0; i + 2 < n; i += 3) triangle(state, v[i], v[i + 1], v[i + 2]);
        } else if (d.primitive == GFXPT_TRIANGLESTRIP) {
            for (size_t i = 0; i + 2 < n; ++i)
                if (i & 1) triangle(state, v[i + 1], v[i], v[i + 2]);
                else triangle(state, v[i], v[i + 1], v[i + 2]);
        } else if (d.primitive == GFXPT_TRIANGLEFAN) {
            for (size_t i = 1; i + 1 < n; ++i) triangle(state, v[0], v[i], v[i + 1]);
        } else {
            // Lines and points: each vertex as a fragment of its own at its pixel, in order.
            for (const Vtx& k : v) point(mix(mix(state, d.primitive), k.colour), k.x, k.y);
        }
    }

    // A draw's vertices in the order its primitives take them (through its indices, if any).
    static std::vector<Vtx> listed(const NullDraw& d) {
        u32 pos = 0, colour = 16, uv = 0;
        u8 posType = GFXDECLTYPE_FLOAT4;
        bool hasUv = false;
        for (const GfxVertexElement& e : d.elements) {
            if ((e.usage == GFXDECLUSAGE_POSITIONT || e.usage == GFXDECLUSAGE_POSITION) && e.usageIndex == 0)
                pos = e.offset, posType = e.type;
            if (e.usage == GFXDECLUSAGE_COLOR && e.usageIndex == 0) colour = e.offset;
            if (e.usage == GFXDECLUSAGE_TEXCOORD && e.usageIndex == 0) uv = e.offset, hasUv = true;
        }
        if (d.elements.empty()) hasUv = d.stride >= 28, uv = 20;
        auto vtx = [&](u32 k) {
            Vtx v{0.0f, 0.0f, d.vertexWord(k, colour), 0.0f, 0.0f};
            if (posType == GFXDECLTYPE_SHORT2) {
                const u32 w = d.vertexWord(k, pos);
                v.x = static_cast<f32>(static_cast<i16>(w & 0xFFFF));
                v.y = static_cast<f32>(static_cast<i16>(w >> 16));
            } else {
                v.x = d.vertexFloat(k, pos), v.y = d.vertexFloat(k, pos + 4);
            }
            if (hasUv) v.u = d.vertexFloat(k, uv), v.v = d.vertexFloat(k, uv + 4);
            return v;
        };
        std::vector<Vtx> out;
        if (d.indices.empty()) {
            for (u32 i = 0; i < d.vertexCount; ++i) out.push_back(vtx(d.firstVertex + i));
        } else {
            for (u32 i : d.indices) out.push_back(vtx(static_cast<u32>(d.baseVertex + static_cast<i32>(i))));
        }
        return out;
    }
    void addAll(const std::vector<NullDraw>& draws) {
        for (const NullDraw& d : draws) add(d);
    }

    // The pixels the draw being added may reach: its scissor rectangle, right and bottom
    // exclusive.
    GfxRect clip{0, 0, 0x7FFFFFFF, 0x7FFFFFFF};
    bool clipped(i32 px, i32 py) const { return px < clip.left || px >= clip.right || py < clip.top || py >= clip.bottom; }

    void point(std::uint64_t frag, f32 x, f32 y) {
        const i32 px = static_cast<i32>(std::floor(x)), py = static_cast<i32>(std::floor(y));
        if (px < 0 || py < 0 || px >= width || py >= height || clipped(px, py)) return;
        std::uint64_t& h = digest[size_t(py) * width + px];
        h = mix(h, frag);
        ++fragments;
    }

    void triangle(std::uint64_t state, Vtx a, Vtx b, Vtx c) {
        const f64 area = f64(b.x - a.x) * (c.y - a.y) - f64(b.y - a.y) * (c.x - a.x);
        if (area == 0.0) return;  // covers no sample
        // The facing goes into every fragment: a culled triangle would drop it.
        if (area < 0.0) std::swap(b, c), state = mix(state, 1);
        const Vtx p[3] = {a, b, c};
        const f64 total = std::fabs(area);
        // Edge i runs from p[i] to p[i + 1]; with the area positive the inside is to the left in
        // y-down screen terms. A sample on an edge belongs to the triangle only on a top edge
        // (horizontal, the inside below it) or a left edge.
        f64 minX = p[0].x, maxX = p[0].x, minY = p[0].y, maxY = p[0].y;
        for (const Vtx& v : p) {
            minX = std::fmin(minX, v.x), maxX = std::fmax(maxX, v.x);
            minY = std::fmin(minY, v.y), maxY = std::fmax(maxY, v.y);
        }
        const i32 x0 = std::max(0, static_cast<i32>(std::floor(minX - sampleOffset)) - 1);
        const i32 x1 = std::min(width - 1, static_cast<i32>(std::ceil(maxX - sampleOffset)) + 1);
        const i32 y0 = std::max(0, static_cast<i32>(std::floor(minY - sampleOffset)) - 1);
        const i32 y1 = std::min(height - 1, static_cast<i32>(std::ceil(maxY - sampleOffset)) + 1);
        bool topLeft[3];
        for (i32 i = 0; i < 3; ++i) {
            const Vtx &s = p[i], &e = p[(i + 1) % 3];
            const f64 dx = f64(e.x) - s.x, dy = f64(e.y) - s.y;
            topLeft[i] = (dy == 0.0 && dx > 0.0) || dy < 0.0;
        }
        for (i32 y = y0; y <= y1; ++y)
            for (i32 x = x0; x <= x1; ++x) {
                const f64 sx = x + sampleOffset, sy = y + sampleOffset;
                f64 w[3];
                bool in = true;
                for (i32 i = 0; i < 3 && in; ++i) {
                    const Vtx &s = p[i], &e = p[(i + 1) % 3];
                    w[i] = (f64(e.x) - s.x) * (sy - s.y) - (f64(e.y) - s.y) * (sx - s.x);
                    in = w[i] > 0.0 || (w[i] == 0.0 && topLeft[i]);
                }
                if (!in || clipped(x, y)) continue;
                // The weight of a vertex is the edge function of the edge facing it.
                const f64 wa = w[1] / total, wb = w[2] / total, wc = w[0] / total;
                std::uint64_t frag = state;
                for (i32 ch = 0; ch < 32; ch += 8) {
                    const f64 v = wa * ((p[0].colour >> ch) & 0xFF) + wb * ((p[1].colour >> ch) & 0xFF) +
                                  wc * ((p[2].colour >> ch) & 0xFF);
                    frag = mix(frag, static_cast<std::uint64_t>(std::llround(v * 64.0)));
                }
                frag = mix(frag, static_cast<std::uint64_t>(std::llround((wa * p[0].u + wb * p[1].u + wc * p[2].u) * 65536.0)));
                frag = mix(frag, static_cast<std::uint64_t>(std::llround((wa * p[0].v + wb * p[1].v + wc * p[2].v) * 65536.0)));
                std::uint64_t& h = digest[size_t(y) * width + x];
                h = mix(h, frag);
                ++fragments;
            }
    }

    // The number of pixels whose fragments differ from the other's.
    size_t differences(const DrawCoverage& o) const {
        size_t n = 0;
        for (size_t i = 0; i < digest.size(); ++i) n += digest[i] != o.digest[i];
        return n;
    }
};

// The pixels of a w x h screen whose fragments differ between two recordings, sampled at the
// integer corners and at the centres; *fragments counts those of the first.
inline size_t coverageDifferences(i32 w, i32 h, const std::vector<NullDraw>& a, const std::vector<NullDraw>& b,
                                  std::uint64_t* fragments) {
    size_t n = 0;
    for (const f32 offset : {0.0f, 0.5f}) {
        DrawCoverage ca(w, h, offset), cb(w, h, offset);
        ca.addAll(a);
        cb.addAll(b);
        n += ca.differences(cb);
        *fragments += ca.fragments;
    }
    return n;
}
