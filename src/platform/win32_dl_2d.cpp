// The ready-made shapes over the primitive API: 2D rectangles, lines, strips and quads,
// world-space quads, the quad writers, and camera-facing particles and streaks.
#include <cmath>
#include <cstring>
#if defined(__SSE2__)
#include <emmintrin.h>
#endif
#if defined(__x86_64__) || defined(__i386__)
#include <immintrin.h>
#endif

#include "core/view.h"
#include "platform/win32_dl_internal.h"

namespace {

constexpr f32 DL_Z_2D = 0.001f;

// Screen mode 2, triangle strip of four corners: top-left, top-right, bottom-left, bottom-right.
struct Corner {
    f32 x, y;
    i16 u, v;
    u32 argb;
};

bool dlStripFast(i32 format, f32 z, const Corner (&c)[4]);
bool dlRectFast(i32 format, f32 x0, f32 y0, f32 x1, f32 y1, i16 tu0, i16 tv0, i16 tu1, i16 tv1, f32 z, u32 argb);

// The corners vertex by vertex: what does not fit the primitive's room is dropped.
void dlStripSlow(i32 format, f32 z, const Corner (&c)[4]) {
    for (const Corner& k : c) {
        dlVertexScreen(k.x, k.y, z);
        dlVertexColour(k.argb);
        if (format == 146) dlVertexTexel(k.u, k.v);
    }
}

void dlStrip2D(i32 format, i32 texture, f32 z, const Corner (&c)[4]) {
    dlBegin(2, format, 2, 4, texture);
    if (!dlStripFast(format, z, c)) dlStripSlow(format, z, c);
    dlEnd();
}

// An upright rectangle of one colour from (x0, y0) to (x1, y1), its texture from (tu0, tv0) to
// (tu1, tv1) when textured: the strip of its four corners from the top left.
void dlRect2D(i32 format, i32 texture, f32 z, f32 x0, f32 y0, f32 x1, f32 y1, i16 tu0, i16 tv0, i16 tu1, i16 tv1,
              u32 argb) {
    dlBegin(2, format, 2, 4, texture);
    if (!dlRectFast(format, x0, y0, x1, y1, tu0, tv0, tu1, tv1, z, argb))
        dlStripSlow(format, z,
                    {{x0, y0, tu0, tv0, argb}, {x1, y0, tu1, tv0, argb}, {x0, y1, tu0, tv1, argb}, {x1, y1, tu1, tv1, argb}});
    dlEnd();
}

f32 f(i32 v) { return static_cast<f32>(v); }

void dlPos(const f32* p) { dlVertexPos3fv(p); }

// The active camera's projection and camera-to-world matrices. Outside a camera's view
// (no current camera, or one whose matrices are not set up) identity stands in, so
// particles face down the world's -z with their size unscaled.
void dlCameraMatrices(const Matrix4** projection, const Matrix4** cameraToWorld) {
    static const Matrix4 identity = {{1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1}};
    if (g_state.batchProjection) {
        *projection = g_state.batchProjection;
        *cameraToWorld = g_state.batchCameraToWorld;
        return;
    }
    ViewCamera cam;
    const bool current = viewCurrentCamera(&cam);
    const Matrix4* p = current ? cam.projection : nullptr;
    const Matrix4* c = current ? cam.cameraToWorld : nullptr;
    *projection = p ? p : &identity;
    *cameraToWorld = c ? c : &identity;
}

}  // namespace


// ---- 2D ----------------------------------------------------------------------------------

void dlDrawRectF(f32 x0, f32 y0, f32 x1, f32 y1, u32 colour) {
    dlRect2D(130, -1, DL_Z_2D, x0, y0, x1, y1, 0, 0, 0, 0, dlRgbaToArgb(colour));
}

void dlDrawRect(i32 x0, i32 y0, i32 x1, i32 y1, u32 colour) { dlDrawRectF(f(x0), f(y0), f(x1), f(y1), colour); }

void dlDrawRectSwapped(i32 x0, i32 y0, i32 x1, i32 y1, u32 colour) {
    dlDrawRect(x0, y0, x1, y1, __builtin_bswap32(colour));
}

void dlDrawRectGradF(f32 x0, f32 y0, f32 x1, f32 y1, u32 c0, u32 c1, u32 c2, u32 c3) {
    dlStrip2D(130, DL_TEX_KEEP, DL_Z_2D,
              {{x0, y0, 0, 0, dlConsoleToArgb(c0)},
               {x1, y0, 0, 0, dlConsoleToArgb(c1)},
               {x0, y1, 0, 0, dlConsoleToArgb(c2)},
               {x1, y1, 0, 0, dlConsoleToArgb(c3)}});
}

void dlDrawQuad2D(f32 x0, f32 y0, f32 x1, f32 y1, f32 x2, f32 y2, f32 x3, f32 y3, u32 c0, u32 c1, u32 c2,
                  u32 c3) {
    dlStrip2D(130, DL_TEX_KEEP, DL_Z_2D,
              {{x0, y0, 0, 0, dlConsoleToArgb(c0)},
               {x1, y1, 0, 0, dlConsoleToArgb(c1)},
               {x2, y2, 0, 0, dlConsoleToArgb(c2)},
               {x3, y3, 0, 0, dlConsoleToArgb(c3)}});
}

void dlDrawLineF(f32 x0, f32 y0, f32 x1, f32 y1, u32 colour) {
    u32 c = dlRgbaToArgb(colour);
    dlBegin(4, 130, 2, 2, -1);
    dlVertexScreen(x0, y0, 0.0f);
    dlVertexColour(c);
    dlVertexScreen(x1, y1, 0.0f);
    dlVertexColour(c);
    dlEnd();
}

void dlDrawLineI(i32 x0, i32 y0, i32 x1, i32 y1, u32 colour) { dlDrawLineF(f(x0), f(y0), f(x1), f(y1), colour); }
void dlDrawLineI2(i32 x0, i32 y0, i32 x1, i32 y1, u32 colour) { dlDrawLineF(f(x0), f(y0), f(x1), f(y1), colour); }

void dlDrawStrip2D(const void* array, i32 count, i32 textured) {
    const u8* p = static_cast<const u8*>(array);
    dlBegin(2, textured ? 146 : 130, 2, count, DL_TEX_KEEP);
    for (i32 i = 0; i < count; ++i) {
        const DlStripVertex* v = reinterpret_cast<const DlStripVertex*>(p);
        dlVertexScreen(f(v->x), f(v->y), DL_Z_2D);
        dlVertexColour(dlRgbaToArgb(v->colour));
        p += sizeof(DlStripVertex);
        if (textured) {
            const DlStripTexel* t = reinterpret_cast<const DlStripTexel*>(p);
            dlVertexTexel(static_cast<i16>(t->u), static_cast<i16>(t->v));
            p += sizeof(DlStripTexel);
        }
    }
    dlEnd();
}

void dlDrawVavRectF(f32 x0, f32 y0, f32 x1, f32 y1, i16 tu0, i16 tv0, i16 tu1, i16 tv1, u32 colour) {
    dlRect2D(146, DL_TEX_KEEP, DL_Z_2D, x0, y0, x1, y1, tu0, tv0, tu1, tv1, dlRgbaToArgb(colour));
}

void dlDrawVavRect(i32 x0, i32 y0, i32 x1, i32 y1, i16 tu0, i16 tv0, i16 tu1, i16 tv1, u32 colour) {
    dlDrawVavRectF(f(x0), f(y0), f(x1), f(y1), tu0, tv0, tu1, tv1, colour);
}

void dlDrawVavRectZ(f32 x0, f32 y0, f32 x1, f32 y1, f32 z, i16 tu0, i16 tv0, i16 tu1, i16 tv1, u32 colour) {
    dlRect2D(146, -1, z, x0, y0, x1, y1, tu0, tv0, tu1, tv1, dlRgbaToArgb(colour));
}

void dlDrawVavRectZI(i32 x0, i32 y0, i32 x1, i32 y1, f32 z, i16 tu0, i16 tv0, i16 tu1, i16 tv1, u32 colour) {
    dlDrawVavRectZ(f(x0), f(y0), f(x1), f(y1), z, tu0, tv0, tu1, tv1, colour);
}

void dlDrawVavRect3ColF(f32 x0, f32 y0, f32 x1, f32 y1, i16 tu0, i16 tv0, i16 tu1, i16 tv1, u32 c0, u32 c1,
                        u32 c2) {
    u32 a0 = dlConsoleToArgb(c0), a1 = dlConsoleToArgb(c1), a2 = dlConsoleToArgb(c2);
    dlStrip2D(146, DL_TEX_KEEP, DL_Z_2D,
              {{x0, y0, tu0, tv0, a0}, {x1, y0, tu1, tv0, a1}, {x0, y1, tu0, tv1, a2}, {x1, y1, tu1, tv1, a1}});
}

void dlDrawVavRect3ColClipped(f32 x0, f32 y0, f32 x1, f32 y1, i16 tu0, i16 tv0, i16 tu1, i16 tv1, u32 c0,
                              u32 c1, u32 c2, f32 clipX0, f32 clipY0, f32 clipX1, f32 clipY1) {
    if (x1 <= x0 || y1 <= y0) return;
    // Each clipped edge moves its texture coordinate by the same share of the rectangle.
    f32 u0 = tu0, v0 = tv0, u1 = tu1, v1 = tv1;
    f32 du = (u1 - u0) / (x1 - x0), dv = (v1 - v0) / (y1 - y0);
    if (x0 < clipX0) { u0 += (clipX0 - x0) * du; x0 = clipX0; }
    if (x1 > clipX1) { u1 -= (x1 - clipX1) * du; x1 = clipX1; }
    if (y0 < clipY0) { v0 += (clipY0 - y0) * dv; y0 = clipY0; }
    if (y1 > clipY1) { v1 -= (y1 - clipY1) * dv; y1 = clipY1; }
    if (x1 <= x0 || y1 <= y0) return;
    dlDrawVavRect3ColF(x0, y0, x1, y1, static_cast<i16>(u0), static_cast<i16>(v0), static_cast<i16>(u1),
                       static_cast<i16>(v1), c0, c1, c2);
}

void dlDrawVavRect4ColF(f32 x0, f32 y0, f32 x1, f32 y1, f32 z, i16 tu0, i16 tv0, i16 tu1, i16 tv1, u32 c0,
                        u32 c1, u32 c2, u32 c3) {
    // One colour at every corner (a sprite's plain tint): the rectangle's writer lays down the
    // same four corners in fewer steps.
    if (c0 == c1 && c0 == c2 && c0 == c3) {
        dlRect2D(146, DL_TEX_KEEP, z, x0, y0, x1, y1, tu0, tv0, tu1, tv1, dlConsoleToArgb(c0));
        return;
    }
    dlStrip2D(146, DL_TEX_KEEP, z,
              {{x0, y0, tu0, tv0, dlConsoleToArgb(c0)},
               {x1, y0, tu1, tv0, dlConsoleToArgb(c1)},
               {x0, y1, tu0, tv1, dlConsoleToArgb(c2)},
               {x1, y1, tu1, tv1, dlConsoleToArgb(c3)}});
}

void dlDrawVavQuadF(f32 z, f32 x0, f32 y0, f32 x1, f32 y1, f32 x2, f32 y2, f32 x3, f32 y3, i16 u0, i16 v0,
                    i16 u1, i16 v1, i16 u2, i16 v2, i16 u3, i16 v3, u32 c0, u32 c1, u32 c2, u32 c3) {
    dlStrip2D(146, DL_TEX_KEEP, z,
              {{x0, y0, u0, v0, dlConsoleToArgb(c0)},
               {x1, y1, u1, v1, dlConsoleToArgb(c1)},
               {x2, y2, u2, v2, dlConsoleToArgb(c2)},
               {x3, y3, u3, v3, dlConsoleToArgb(c3)}});
}

void dlDrawVavTri2D(f32 x0, f32 y0, f32 x1, f32 y1, f32 x2, f32 y2, i16 u0, i16 v0, i16 u1, i16 v1, i16 u2,
                    i16 v2, u32 c0, u32 c1, u32 c2) {
    const Corner c[3] = {{x0, y0, u0, v0, dlRgbaToArgb(c0)},
                         {x1, y1, u1, v1, dlRgbaToArgb(c1)},
                         {x2, y2, u2, v2, dlRgbaToArgb(c2)}};
    dlBegin(3, 146, 2, 3, DL_TEX_KEEP);
    for (const Corner& k : c) {
        dlVertexScreen(k.x, k.y, DL_Z_2D);
        dlVertexColour(k.argb);
        dlVertexTexel(k.u, k.v);
    }
    dlEnd();
}

// ---- World space -------------------------------------------------------------------------

void dlDrawQuad3D(const f32* p0, const f32* p1, const f32* p2, const f32* p3, u32 c0, u32 c1, u32 c2, u32 c3) {
    const f32* p[4] = {p0, p1, p2, p3};
    const u32 c[4] = {c0, c1, c2, c3};
    dlBegin(2, 130, 0, 4, DL_TEX_KEEP);
    for (i32 i = 0; i < 4; ++i) {
        dlPos(p[i]);
        dlVertexColour(dlConsoleToArgb(c[i]));
    }
    dlEnd();
}

void dlDrawVavQuad3D(i32 texture, const f32* p0, const f32* p1, const f32* p2, const f32* p3, u32 c0, u32 c1,
                     u32 c2, u32 c3, f32 tu0, f32 tv0, f32 tu1, f32 tv1) {
    const f32* p[4] = {p0, p1, p2, p3};
    const u32 c[4] = {c0, c1, c2, c3};
    const f32 uv[4][2] = {{tu0, tv0}, {tu1, tv0}, {tu0, tv1}, {tu1, tv1}};
    dlBegin(2, 146, 0, 4, texture);
    for (i32 i = 0; i < 4; ++i) {
        dlPos(p[i]);
        dlVertexColour(dlConsoleToArgb(c[i]));
        dlVertexUv(uv[i][0], uv[i][1]);
    }
    dlEnd();
}

// ---- Quad writers ------------------------------------------------------------------------

namespace {
// A world-space vertex with colour and one (u, v) pair, as the open primitive lays it out.
constexpr u32 WORLD_VERTEX_TEX_BYTES = 24;
constexpr u32 FVF_WORLD_TEX = FVF_XYZ | FVF_DIFFUSE | FVF_TEX1;

struct WorldVertex {
    const f32* p;
    u32 c;
    f32 u, v;
};

// The six vertices of a quad's two triangles written at once when the open primitive has that
// layout and room for them; false leaves them to the vertex-by-vertex writers.
bool dlWorldQuadFast(const WorldVertex (&q)[6]) {
    if (g_state.fvf != FVF_WORLD_TEX || !g_state.writePtr ||
        static_cast<size_t>(g_state.writeEnd - g_state.writePtr) < 6 * WORLD_VERTEX_TEX_BYTES)
        return false;
    const f32 fu = g_state.usedFracU, fv = g_state.usedFracV;
    u8* w = g_state.writePtr;
    for (const WorldVertex& v : q) {
        std::memcpy(w, v.p, 12);
        std::memcpy(w + 12, &v.c, 4);
        const f32 uv[2] = {v.u * fu, v.v * fv};
        std::memcpy(w + 16, uv, 8);
        w += WORLD_VERTEX_TEX_BYTES;
    }
    g_state.writePtr = w;
    g_state.vertexCount += 6;
    return true;
}
}  // namespace

void dlQuadVtxColVav(const f32* a, u32 ca, f32 ua, f32 va, const f32* b, u32 cb, f32 ub, f32 vb, const f32* c,
                     u32 cc, f32 uc, f32 vc, const f32* d, u32 cd, f32 ud, f32 vd) {
    const WorldVertex q[6] = {{a, ca, ua, va}, {b, cb, ub, vb}, {d, cd, ud, vd},
                              {b, cb, ub, vb}, {d, cd, ud, vd}, {c, cc, uc, vc}};
    if (dlWorldQuadFast(q)) return;
    for (const WorldVertex& v : q) {
        dlPos(v.p);
        dlVertexColour(v.c);
        dlVertexUv(v.u, v.v);
    }
}

void dlQuadVtxVav(const f32* a, f32 ua, f32 va, const f32* b, f32 ub, f32 vb, const f32* c, f32 uc, f32 vc,
                  const f32* d, f32 ud, f32 vd) {
    struct V { const f32* p; f32 u, v; };
    const V q[6] = {{a, ua, va}, {b, ub, vb}, {d, ud, vd}, {b, ub, vb}, {d, ud, vd}, {c, uc, vc}};
    for (const V& v : q) {
        dlPos(v.p);
        dlVertexUv(v.u, v.v);
    }
}

namespace {

// The bytes of a screen-space vertex of the two 2D formats as the open primitive lays them out:
// position (x, y, z, w), colour, then for the textured one its (u, v). Each word is stored
// straight into the buffer.
constexpr u32 SCREEN_VERTEX_TEX_BYTES = 28, SCREEN_VERTEX_BYTES = 20;
inline u8* putWord(u8* p, f32 v) {
    std::memcpy(p, &v, 4);
    return p + 4;
}
inline u8* putWord(u8* p, u32 v) {
    std::memcpy(p, &v, 4);
    return p + 4;
}
inline u8* putScreenVertex(u8* p, f32 x, f32 y, f32 z, f32 w, u32 argb) {
    return putWord(putWord(putWord(putWord(putWord(p, x), y), z), w), argb);
}

constexpr u32 FVF_SCREEN_TEX = FVF_XYZRHW | FVF_DIFFUSE | FVF_TEX1;
constexpr u32 FVF_SCREEN = FVF_XYZRHW | FVF_DIFFUSE;

// Room for `bytes` more in the open primitive of vertex layout `fvf`: the quad is then written
// whole at once; otherwise the vertex-by-vertex writers take it (and drop what does not fit).
bool dlQuadRoom(u32 fvf, u32 bytes) {
    return g_state.fvf == fvf && g_state.writePtr &&
           static_cast<size_t>(g_state.writeEnd - g_state.writePtr) >= bytes;
}

// The four corners of a 2D strip written at once when the primitive has room for them.
bool dlStripFast(i32 format, f32 z, const Corner (&c)[4]) {
    const bool textured = format == 146;
    const u32 stride = textured ? SCREEN_VERTEX_TEX_BYTES : SCREEN_VERTEX_BYTES;
    if (!dlQuadRoom(textured ? FVF_SCREEN_TEX : FVF_SCREEN, 4 * stride)) return false;
    const f32 w = g_state.screenW, su = g_state.texelScaleU, sv = g_state.texelScaleV;
    u8* p = g_state.writePtr;
    for (const Corner& k : c) {
        p = putScreenVertex(p, k.x, k.y, z, w, k.argb);
        if (textured) p = putWord(putWord(p, static_cast<f32>(k.u + 8) * su), static_cast<f32>(k.v + 8) * sv);
    }
    g_state.writePtr = p;
    g_state.vertexCount += 4;
    return true;
}

// An upright rectangle's four corners written at once when the primitive has room for them,
// each texture coordinate worked out once (as dlStripFast works it out for each corner).
bool dlRectFast(i32 format, f32 x0, f32 y0, f32 x1, f32 y1, i16 tu0, i16 tv0, i16 tu1, i16 tv1, f32 z, u32 argb) {
    const bool textured = format == 146;
    const u32 bytes = 4 * (textured ? SCREEN_VERTEX_TEX_BYTES : SCREEN_VERTEX_BYTES);
    if (!dlQuadRoom(textured ? FVF_SCREEN_TEX : FVF_SCREEN, bytes)) return false;
    const f32 w = g_state.screenW;
    f32 c;
    std::memcpy(&c, &argb, 4);
    f32* p = reinterpret_cast<f32*>(g_state.writePtr);
#if defined(__SSE2__)
    if (textured) {
        const f32 su = g_state.texelScaleU, sv = g_state.texelScaleV;
        const f32 u0 = static_cast<f32>(tu0 + 8) * su, u1 = static_cast<f32>(tu1 + 8) * su;
        const f32 v0 = static_cast<f32>(tv0 + 8) * sv, v1 = static_cast<f32>(tv1 + 8) * sv;
        // x0 y0 z w c u0 v0 | x1 y0 z w c u1 v0 | x0 y1 z w c u0 v1 | x1 y1 z w c u1 v1
        _mm_storeu_ps(p, _mm_setr_ps(x0, y0, z, w));
        _mm_storeu_ps(p + 4, _mm_setr_ps(c, u0, v0, x1));
        _mm_storeu_ps(p + 8, _mm_setr_ps(y0, z, w, c));
        _mm_storeu_ps(p + 12, _mm_setr_ps(u1, v0, x0, y1));
        _mm_storeu_ps(p + 16, _mm_setr_ps(z, w, c, u0));
        _mm_storeu_ps(p + 20, _mm_setr_ps(v1, x1, y1, z));
        _mm_storeu_ps(p + 24, _mm_setr_ps(w, c, u1, v1));
    } else {
        // x0 y0 z w c | x1 y0 z w c | x0 y1 z w c | x1 y1 z w c
        _mm_storeu_ps(p, _mm_setr_ps(x0, y0, z, w));
        _mm_storeu_ps(p + 4, _mm_setr_ps(c, x1, y0, z));
        _mm_storeu_ps(p + 8, _mm_setr_ps(w, c, x0, y1));
        _mm_storeu_ps(p + 12, _mm_setr_ps(z, w, c, x1));
        _mm_storeu_ps(p + 16, _mm_setr_ps(y1, z, w, c));
    }
    g_state.writePtr += bytes;
    g_state.vertexCount += 4;
    return true;
#else
    (void)p;
    (void)w;
    (void)c;
    return dlStripFast(format, z,
                       {{x0, y0, tu0, tv0, argb}, {x1, y0, tu1, tv0, argb}, {x0, y1, tu0, tv1, argb}, {x1, y1, tu1, tv1, argb}});
#endif
}

}  // namespace

void dlDrawRectsGrad(const DlRectGrad* rects, i32 n) {
    if (n <= 0) return;
    const i32 vertices = 4 * n + 2 * (n - 1);
    dlBegin(2, 130, 2, vertices, -1);
    if (dlQuadRoom(FVF_SCREEN, static_cast<u32>(vertices) * SCREEN_VERTEX_BYTES)) {
        // Every vertex stored straight into the buffer: the join is the last corner and the next
        // rectangle's first written again.
        const f32 w = g_state.screenW;
        u8* p = g_state.writePtr;
        for (i32 i = 0; i < n; ++i) {
            const DlRectGrad& r = rects[i];
            if (i > 0) {
                std::memcpy(p, p - SCREEN_VERTEX_BYTES, SCREEN_VERTEX_BYTES);
                p = putScreenVertex(p + SCREEN_VERTEX_BYTES, r.x0, r.y0, DL_Z_2D, w, r.left);
            }
            p = putScreenVertex(p, r.x0, r.y0, DL_Z_2D, w, r.left);
            p = putScreenVertex(p, r.x1, r.y0, DL_Z_2D, w, r.right);
            p = putScreenVertex(p, r.x0, r.y1, DL_Z_2D, w, r.left);
            p = putScreenVertex(p, r.x1, r.y1, DL_Z_2D, w, r.right);
        }
        g_state.writePtr = p;
        g_state.vertexCount += vertices;
        dlEnd();
        return;
    }
    for (i32 i = 0; i < n; ++i) {
        const DlRectGrad& r = rects[i];
        const Corner c[4] = {{r.x0, r.y0, 0, 0, r.left}, {r.x1, r.y0, 0, 0, r.right}, {r.x0, r.y1, 0, 0, r.left},
                             {r.x1, r.y1, 0, 0, r.right}};
        // The join: the last corner so far and this one's first again, two triangles of no area.
        if (i > 0) {
            dlRepeatLastVertex();
            dlVertexScreen(r.x0, r.y0, DL_Z_2D);
            dlVertexColour(r.left);
        }
        if (!dlStripFast(130, DL_Z_2D, c)) dlStripSlow(130, DL_Z_2D, c);
    }
    dlEnd();
}

u8* dlQuadVertices2D(u8* out, f32 x0, f32 y0, f32 x1, f32 y1, i16 tu0, i16 tv0, i16 tu1, i16 tv1, u32 colour) {
    const u32 c = dlRgbaToArgb(colour);
    // The texel centres as dlVertexTexel gives them, each worked out once.
    const f32 su = g_state.texelScaleU, sv = g_state.texelScaleV, w = g_state.screenW;
    const f32 u0 = static_cast<f32>(tu0 + 8) * su, u1 = static_cast<f32>(tu1 + 8) * su;
    const f32 v0 = static_cast<f32>(tv0 + 8) * sv, v1 = static_cast<f32>(tv1 + 8) * sv;
    // Two triangles: top-left, top-right, bottom-left; bottom-left, top-right, bottom-right.
#if defined(__SSE2__)
    // Each vertex x y z w colour u v, the six laid down four words at a time.
    f32 cf;
    std::memcpy(&cf, &c, 4);
    const f32 z = DL_Z_2D;
    f32* p = reinterpret_cast<f32*>(out);
    _mm_storeu_ps(p, _mm_setr_ps(x0, y0, z, w));
    _mm_storeu_ps(p + 4, _mm_setr_ps(cf, u0, v0, x1));
    _mm_storeu_ps(p + 8, _mm_setr_ps(y0, z, w, cf));
    _mm_storeu_ps(p + 12, _mm_setr_ps(u1, v0, x0, y1));
    _mm_storeu_ps(p + 16, _mm_setr_ps(z, w, cf, u0));
    _mm_storeu_ps(p + 20, _mm_setr_ps(v1, x0, y1, z));
    _mm_storeu_ps(p + 24, _mm_setr_ps(w, cf, u0, v1));
    _mm_storeu_ps(p + 28, _mm_setr_ps(x1, y0, z, w));
    _mm_storeu_ps(p + 32, _mm_setr_ps(cf, u1, v0, x1));
    _mm_storeu_ps(p + 36, _mm_setr_ps(y1, z, w, cf));
    const f32 last[2] = {u1, v1};
    std::memcpy(p + 40, last, sizeof last);
    return out + 6 * SCREEN_VERTEX_TEX_BYTES;
#else
    const f32 xs[6] = {x0, x1, x0, x0, x1, x1}, ys[6] = {y0, y0, y1, y1, y0, y1};
    const f32 us[6] = {u0, u1, u0, u0, u1, u1}, vs[6] = {v0, v0, v1, v1, v0, v1};
    for (i32 i = 0; i < 6; ++i) {
        out = putScreenVertex(out, xs[i], ys[i], DL_Z_2D, w, c);
        out = putWord(putWord(out, us[i]), vs[i]);
    }
    return out;
#endif
}

void dlQuadVtx2D(f32 x0, f32 y0, f32 x1, f32 y1, i16 tu0, i16 tv0, i16 tu1, i16 tv1, u32 colour) {
    if (dlQuadRoom(FVF_SCREEN_TEX, DL_QUAD_2D_BYTES)) {
        g_state.writePtr = dlQuadVertices2D(g_state.writePtr, x0, y0, x1, y1, tu0, tv0, tu1, tv1, colour);
        g_state.vertexCount += 6;
        return;
    }
    const u32 c = dlRgbaToArgb(colour);
    const Corner q[6] = {{x0, y0, tu0, tv0, c}, {x1, y0, tu1, tv0, c}, {x0, y1, tu0, tv1, c},
                         {x0, y1, tu0, tv1, c}, {x1, y0, tu1, tv0, c}, {x1, y1, tu1, tv1, c}};
    for (const Corner& k : q) {
        dlVertexScreen(k.x, k.y, DL_Z_2D);
        dlVertexColour(k.argb);
        dlVertexTexel(k.u, k.v);
    }
}

void dlVertexScreenTexel(f32 x, f32 y, f32 z, u32 argb, i16 u, i16 v) {
    if (dlQuadRoom(FVF_SCREEN_TEX, SCREEN_VERTEX_TEX_BYTES)) {
        u8* p = putScreenVertex(g_state.writePtr, x, y, z, g_state.screenW, argb);
        g_state.writePtr = putWord(putWord(p, static_cast<f32>(u + 8) * g_state.texelScaleU),
                                   static_cast<f32>(v + 8) * g_state.texelScaleV);
        ++g_state.vertexCount;
        return;
    }
    dlVertexScreen(x, y, z);
    dlVertexColour(argb);
    dlVertexTexel(u, v);
}

void dlVerticesScreenTexel(i32 n, const f32* x, const f32* y, const i16* u, const i16* v, f32 z, u32 argb) {
    if (n > 0 && dlQuadRoom(FVF_SCREEN_TEX, static_cast<u32>(n) * SCREEN_VERTEX_TEX_BYTES)) {
        const f32 w = g_state.screenW, su = g_state.texelScaleU, sv = g_state.texelScaleV;
        u8* p = g_state.writePtr;
        for (i32 i = 0; i < n; ++i) {
            p = putScreenVertex(p, x[i], y[i], z, w, argb);
            p = putWord(putWord(p, static_cast<f32>(u[i] + 8) * su), static_cast<f32>(v[i] + 8) * sv);
        }
        g_state.writePtr = p;
        g_state.vertexCount += n;
        return;
    }
    for (i32 i = 0; i < n; ++i) dlVertexScreenTexel(x[i], y[i], z, argb, u[i], v[i]);
}


void dlVerticesScreenXY(i32 n, const f32* xy, f32 z, u32 argb) {
    if (n <= 0) return;
    if (dlQuadRoom(FVF_SCREEN, static_cast<u32>(n) * SCREEN_VERTEX_BYTES)) {
        const f32 w = g_state.screenW;
        u8* p = g_state.writePtr;
        for (i32 i = 0; i < n; ++i) p = putScreenVertex(p, xy[2 * i], xy[2 * i + 1], z, w, argb);
        g_state.writePtr = p;
        g_state.vertexCount += n;
        return;
    }
    for (i32 i = 0; i < n; ++i) {
        dlVertexScreen(xy[2 * i], xy[2 * i + 1], z);
        dlVertexColour(argb);
    }
}

void dlVerticesScreenUv(i32 n, const f32* x, const f32* y, const f32* u, const f32* v, f32 z, u32 argb) {
    if (n <= 0) return;
    if (dlQuadRoom(FVF_SCREEN_TEX, static_cast<u32>(n) * SCREEN_VERTEX_TEX_BYTES)) {
        const f32 w = g_state.screenW;
        u8* p = g_state.writePtr;
        for (i32 i = 0; i < n; ++i) p = putWord(putWord(putScreenVertex(p, x[i], y[i], z, w, argb), u[i]), v[i]);
        g_state.writePtr = p;
        g_state.vertexCount += n;
        return;
    }
    for (i32 i = 0; i < n; ++i) {
        dlVertexScreen(x[i], y[i], z);
        dlVertexColour(argb);
        dlVertexUvRaw(u[i], v[i]);
    }
}

#if defined(__SSE2__)
namespace {

// A column's two vertices are 56 bytes: x ya z w | c u va x | yb z w c | u vb. The words every
// column shares are set once (zero where a column's own go), each column's x and u or-ed into
// their places. Returns the end of what was written.
u8* columnsUv(u8* p, i32 columns, const f32* x, const f32* u, f32 ya, f32 va, f32 yb, f32 vb, f32 z, f32 w, u32 argb) {
    f32 c;
    std::memcpy(&c, &argb, 4);
    const __m128 t0 = _mm_setr_ps(0.0f, ya, z, w), t1 = _mm_setr_ps(c, 0.0f, va, 0.0f);
    const __m128 t2 = _mm_setr_ps(yb, z, w, c), t3 = _mm_setr_ps(0.0f, vb, 0.0f, 0.0f);
    for (i32 i = 0; i < columns; ++i) {
        const __m128 xs = _mm_load_ss(x + i), us = _mm_load_ss(u + i);
        const __m128 xu = _mm_unpacklo_ps(xs, us);  // x u 0 0
        _mm_storeu_ps(reinterpret_cast<f32*>(p), _mm_or_ps(t0, xs));
        _mm_storeu_ps(reinterpret_cast<f32*>(p + 16), _mm_or_ps(t1, _mm_shuffle_ps(xu, xu, _MM_SHUFFLE(0, 2, 1, 2))));
        _mm_storeu_ps(reinterpret_cast<f32*>(p + 32), t2);
        _mm_storel_pi(reinterpret_cast<__m64*>(p + 48), _mm_or_ps(t3, us));
        p += 2 * SCREEN_VERTEX_TEX_BYTES;
    }
    return p;
}

}  // namespace
#endif

void dlStripColumnsUv(i32 columns, const f32* x, const f32* u, f32 ya, f32 va, f32 yb, f32 vb, f32 z, u32 argb) {
    if (columns <= 0) return;
    if (dlQuadRoom(FVF_SCREEN_TEX, static_cast<u32>(columns) * 2 * SCREEN_VERTEX_TEX_BYTES)) {
        const f32 w = g_state.screenW;
        u8* p = g_state.writePtr;
#if defined(__SSE2__)
        p = columnsUv(p, columns, x, u, ya, va, yb, vb, z, w, argb);
#else
        for (i32 i = 0; i < columns; ++i) {
            p = putWord(putWord(putScreenVertex(p, x[i], ya, z, w, argb), u[i]), va);
            p = putWord(putWord(putScreenVertex(p, x[i], yb, z, w, argb), u[i]), vb);
        }
#endif
        g_state.writePtr = p;
        g_state.vertexCount += 2 * columns;
        return;
    }
    for (i32 i = 0; i < columns; ++i) {
        const f32 xs[2] = {x[i], x[i]}, ys[2] = {ya, yb}, us[2] = {u[i], u[i]}, vs[2] = {va, vb};
        dlVerticesScreenUv(2, xs, ys, us, vs, z, argb);
    }
}

void dlStripBandsUv(i32 columns, const f32* x, const f32* u, const DlStripBand* bands, i32 n, f32 z, u32 argb) {
    if (columns <= 0 || n <= 0) return;
    constexpr i32 RUNS_MAX = static_cast<i32>(sizeof g_state.runEnds / sizeof g_state.runEnds[0]);
    const u32 bandBytes = static_cast<u32>(columns) * 2 * SCREEN_VERTEX_TEX_BYTES;
#if defined(__SSE2__)
    // Room for every band and a run end for each after the first: all written in one pass.
    if (g_state.runs && !g_state.recording && g_state.runCount + n - 1 < RUNS_MAX &&
        dlQuadRoom(FVF_SCREEN_TEX, bandBytes * static_cast<u32>(n))) {
        const f32 w = g_state.screenW;
        u8* p = g_state.writePtr;
        for (i32 b = 0; b < n; ++b) {
            const DlStripBand& k = bands[b];
            if (b) g_state.runEnds[g_state.runCount++] = g_state.vertexCount;
            p = columnsUv(p, columns, x, u, k.ya, k.va, k.yb, k.vb, z, w, argb);
            g_state.vertexCount += 2 * columns;
        }
        g_state.writePtr = p;
        return;
    }
#endif
    for (i32 b = 0; b < n; ++b) {
        if (b) dlNextRun();
        dlStripColumnsUv(columns, x, u, bands[b].ya, bands[b].va, bands[b].yb, bands[b].vb, z, argb);
    }
}

void dlStripBandsJoined(i32 columns, const f32* x, const f32* u, const DlStripBand* bands, i32 n, f32 z, u32 argb) {
    if (columns <= 0 || n <= 0) return;
    const bool join = g_state.vertexCount > 0;
    const u32 vertices = static_cast<u32>(n * 2 * columns + 2 * (n - 1) + (join ? 2 : 0));
    // With room for all of it, every vertex is stored straight into the buffer in one pass.
    if (dlQuadRoom(FVF_SCREEN_TEX, vertices * SCREEN_VERTEX_TEX_BYTES) &&
        (!join || g_state.writeStride == SCREEN_VERTEX_TEX_BYTES)) {
        const f32 w = g_state.screenW;
        u8* p = g_state.writePtr;
        for (i32 b = 0; b < n; ++b) {
            const DlStripBand& k = bands[b];
            if (b > 0 || join) {
                std::memcpy(p, p - SCREEN_VERTEX_TEX_BYTES, SCREEN_VERTEX_TEX_BYTES);
                p = putWord(putWord(putScreenVertex(p + SCREEN_VERTEX_TEX_BYTES, x[0], k.ya, z, w, argb), u[0]), k.va);
            }
#if defined(__SSE2__)
            p = columnsUv(p, columns, x, u, k.ya, k.va, k.yb, k.vb, z, w, argb);
#else
            for (i32 i = 0; i < columns; ++i) {
                p = putWord(putWord(putScreenVertex(p, x[i], k.ya, z, w, argb), u[i]), k.va);
                p = putWord(putWord(putScreenVertex(p, x[i], k.yb, z, w, argb), u[i]), k.vb);
            }
#endif
        }
        g_state.writePtr = p;
        g_state.vertexCount += static_cast<i32>(vertices);
        return;
    }
    for (i32 b = 0; b < n; ++b) {
        const DlStripBand& k = bands[b];
        if (b > 0 || g_state.vertexCount > 0) {
            dlRepeatLastVertex();
            dlVerticesScreenUv(1, x, &k.ya, u, &k.va, z, argb);
        }
        dlStripColumnsUv(columns, x, u, k.ya, k.va, k.yb, k.vb, z, argb);
    }
}

void dlStripJoinedUv(i32 n, const f32* x, const f32* y, const f32* u, const f32* v, f32 z, u32 argb) {
    if (n <= 0) return;
    const bool join = g_state.vertexCount > 0;
    const u32 vertices = static_cast<u32>(n + (join ? 2 : 0));
    if (dlQuadRoom(FVF_SCREEN_TEX, vertices * SCREEN_VERTEX_TEX_BYTES) &&
        (!join || g_state.writeStride == SCREEN_VERTEX_TEX_BYTES)) {
        const f32 w = g_state.screenW;
        u8* p = g_state.writePtr;
        if (join) {
            std::memcpy(p, p - SCREEN_VERTEX_TEX_BYTES, SCREEN_VERTEX_TEX_BYTES);
            p = putWord(putWord(putScreenVertex(p + SCREEN_VERTEX_TEX_BYTES, x[0], y[0], z, w, argb), u[0]), v[0]);
        }
        for (i32 i = 0; i < n; ++i) p = putWord(putWord(putScreenVertex(p, x[i], y[i], z, w, argb), u[i]), v[i]);
        g_state.writePtr = p;
        g_state.vertexCount += static_cast<i32>(vertices);
        return;
    }
    if (join) {
        dlRepeatLastVertex();
        dlVerticesScreenUv(1, x, y, u, v, z, argb);
    }
    dlVerticesScreenUv(n, x, y, u, v, z, argb);
}

void dlRepeatLastVertex() {
    const u32 stride = g_state.writeStride;
    if (g_state.vertexCount > 0 && stride && g_state.writePtr) dlWriteVertices(g_state.writePtr - stride, 1);
}

void dlWriteVertices(const void* data, i32 count) {
    const u32 stride = g_state.writeStride;
    if (count <= 0 || !stride || !g_state.writePtr) return;
    const size_t room = static_cast<size_t>(g_state.writeEnd - g_state.writePtr) / stride;
    const u32 n = static_cast<u32>(count) < room ? static_cast<u32>(count) : static_cast<u32>(room);
    std::memcpy(g_state.writePtr, data, static_cast<size_t>(n) * stride);
    g_state.writePtr += static_cast<size_t>(n) * stride;
    g_state.vertexCount += static_cast<i32>(n);
    if (n < static_cast<u32>(count)) {  // past the room every later write is dropped too
        g_state.writeDropped += (static_cast<u32>(count) - n) * stride;
        g_state.writeEnd = g_state.writePtr;
    }
}

void dlQuadVtx2DFlat(f32 x0, f32 y0, f32 x1, f32 y1, f32 z, u32 argb) {
    if (dlQuadRoom(FVF_SCREEN, 6 * SCREEN_VERTEX_BYTES)) {
        // The two triangles' six corners, each word stored straight into the buffer.
        const f32 w = g_state.screenW;
        u8* p = g_state.writePtr;
        p = putScreenVertex(p, x0, y0, z, w, argb);
        p = putScreenVertex(p, x1, y0, z, w, argb);
        p = putScreenVertex(p, x0, y1, z, w, argb);
        p = putScreenVertex(p, x0, y1, z, w, argb);
        p = putScreenVertex(p, x1, y0, z, w, argb);
        g_state.writePtr = putScreenVertex(p, x1, y1, z, w, argb);
        g_state.vertexCount += 6;
        return;
    }
    const f32 corner[6][2] = {{x0, y0}, {x1, y0}, {x0, y1}, {x0, y1}, {x1, y0}, {x1, y1}};
    for (const auto& k : corner) {
        dlVertexScreen(k[0], k[1], z);
        dlVertexColour(argb);
    }
}

namespace {

#if defined(__x86_64__) || defined(__i386__)
#define DL_WIDE [[gnu::target("avx2"), gnu::always_inline]] inline
// One quad from the eight words `r` holds (its row's y, y + 1 and colour and the shared x0, x1,
// z and w, in the places `k` names): each 32-byte piece picked from them.
DL_WIDE u8* rowQuadWide(u8* p, const __m256i r, const __m256i (&k)[4]) {
    _mm256_storeu_si256(reinterpret_cast<__m256i*>(p), _mm256_permutevar8x32_epi32(r, k[0]));
    _mm256_storeu_si256(reinterpret_cast<__m256i*>(p + 32), _mm256_permutevar8x32_epi32(r, k[1]));
    _mm256_storeu_si256(reinterpret_cast<__m256i*>(p + 64), _mm256_permutevar8x32_epi32(r, k[2]));
    _mm256_storeu_si256(reinterpret_cast<__m256i*>(p + 96), _mm256_permutevar8x32_epi32(r, k[3]));
    return p + 6 * SCREEN_VERTEX_BYTES;
}
#undef DL_WIDE

// Eight rows at a time with the 32-byte vector unit: each quad's 120 bytes as four 32-byte
// pieces picked from eight words, the row's own (y, y + 1, colour) and the shared ones (x0, x1,
// z, w). Two rows come in one vector (y, y + 1, colour, 0 in each half); the shared words are
// blended into the other four places of each row's copy, so the low half's row and the high
// half's row each have their own picking. The last piece reaches 8 bytes into the next quad,
// which is written after it, so the caller keeps at least one quad after the last one written
// here. Returns where the next quad goes.
[[gnu::target("avx2")]] u8* rowQuadsWide(u8* p, f32 x0, f32 x1, f32 z, f32 w, const i32* ys, const u32* argb, i32 n) {
    const f32 O = 0.0f;
    // The low half's row: y y+1 c x0 x1 z w 0; the high half's: x0 x1 z w y y+1 c 0.
    const __m256i sharedLo = _mm256_castps_si256(_mm256_setr_ps(O, O, O, x0, x1, z, w, O));
    const __m256i sharedHi = _mm256_castps_si256(_mm256_setr_ps(x0, x1, z, w, O, O, O, O));
    // Words: x0 y0 z w c | x1 y0 z w c | x0 y1 z w c | x0 y1 z w c | x1 y0 z w c | x1 y1 z w c;
    // the fourth piece's last two words (7: the unused place) are the next quad's first,
    // written again after.
    const __m256i lo[4] = {_mm256_setr_epi32(3, 0, 5, 6, 2, 4, 0, 5), _mm256_setr_epi32(6, 2, 3, 1, 5, 6, 2, 3),
                           _mm256_setr_epi32(1, 5, 6, 2, 4, 0, 5, 6), _mm256_setr_epi32(2, 4, 1, 5, 6, 2, 7, 7)};
    const __m256i hi[4] = {_mm256_setr_epi32(0, 4, 2, 3, 6, 1, 4, 2), _mm256_setr_epi32(3, 6, 0, 5, 2, 3, 6, 0),
                           _mm256_setr_epi32(5, 2, 3, 6, 1, 4, 2, 3), _mm256_setr_epi32(6, 1, 5, 2, 3, 6, 7, 7)};
    const __m256i one = _mm256_set1_epi32(1);
    const __m256i zero = _mm256_setzero_si256();
    for (i32 i = 0; i + 8 <= n; i += 8) {
        const __m256i y = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(ys + i));
        // Each integer converted to the nearest float, as one at a time.
        const __m256 fa = _mm256_cvtepi32_ps(y), fb = _mm256_cvtepi32_ps(_mm256_add_epi32(y, one));
        const __m256i c = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(argb + i));
        const __m256i f01 = _mm256_castps_si256(_mm256_unpacklo_ps(fa, fb));  // rows 0 1 | 4 5: y y+1 pairs
        const __m256i f23 = _mm256_castps_si256(_mm256_unpackhi_ps(fa, fb));  // rows 2 3 | 6 7
        const __m256i clo = _mm256_unpacklo_epi32(c, zero);                  // c0 0 c1 0 | c4 0 c5 0
        const __m256i chi = _mm256_unpackhi_epi32(c, zero);                  // c2 0 c3 0 | c6 0 c7 0
        const __m256i r04 = _mm256_unpacklo_epi64(f01, clo), r15 = _mm256_unpackhi_epi64(f01, clo);
        const __m256i r26 = _mm256_unpacklo_epi64(f23, chi), r37 = _mm256_unpackhi_epi64(f23, chi);
        p = rowQuadWide(p, _mm256_blend_epi32(r04, sharedLo, 0x78), lo);
        p = rowQuadWide(p, _mm256_blend_epi32(r15, sharedLo, 0x78), lo);
        p = rowQuadWide(p, _mm256_blend_epi32(r26, sharedLo, 0x78), lo);
        p = rowQuadWide(p, _mm256_blend_epi32(r37, sharedLo, 0x78), lo);
        p = rowQuadWide(p, _mm256_blend_epi32(r04, sharedHi, 0x0F), hi);
        p = rowQuadWide(p, _mm256_blend_epi32(r15, sharedHi, 0x0F), hi);
        p = rowQuadWide(p, _mm256_blend_epi32(r26, sharedHi, 0x0F), hi);
        p = rowQuadWide(p, _mm256_blend_epi32(r37, sharedHi, 0x0F), hi);
    }
    return p;
}

// 8 where the 32-byte vector unit is there, 4 elsewhere (and where a test asks for it).
i32 s_rowQuadsWidth = 0;
i32 rowQuadsWidth() { return dlVectorWidth(s_rowQuadsWidth, 4); }
#endif

}  // namespace

void dlQuadRowsWidthForTests(i32 width) {
#if defined(__x86_64__) || defined(__i386__)
    dlVectorWidthForTests(s_rowQuadsWidth, width, 4);
#else
    (void)width;
#endif
}

void dlQuadRows2DFlat(f32 x0, f32 x1, f32 z, const i32* ys, const u32* argb, i32 n) {
    if (n <= 0) return;
    constexpr u32 QUAD_BYTES = 6 * SCREEN_VERTEX_BYTES;
    i32 whole = 0;  // quads with room for all of their vertices
    if (g_state.fvf == FVF_SCREEN && g_state.writePtr) {
        const size_t room = static_cast<size_t>(g_state.writeEnd - g_state.writePtr) / QUAD_BYTES;
        whole = room < static_cast<size_t>(n) ? static_cast<i32>(room) : n;
    }
#if defined(__SSE2__)
    if (whole > 0) {
#if defined(__x86_64__) || defined(__i386__)
        // Eight at a time while a quad with room follows the eight (their last store reaches
        // into it), the rest below.
        if (whole > 8 && rowQuadsWidth() == 8) {
            const i32 done = (whole - 1) / 8 * 8;
            g_state.writePtr = rowQuadsWide(g_state.writePtr, x0, x1, z, g_state.screenW, ys, argb, done);
            g_state.vertexCount += 6 * done;
            ys += done, argb += done, n -= done, whole -= done;
        }
#endif
        // The 120 bytes of a quad as eight 16-byte pieces: the words every quad shares (zero
        // where a row's own go), each or-ed with its row's y, y + 1 and colour moved into
        // their places. Words: x0 y0 z w c | x1 y0 z w c | x0 y1 z w c | x0 y1 z w c |
        // x1 y0 z w c | x1 y1 z w c.
        const f32 w = g_state.screenW;
        const __m128i b0 = _mm_castps_si128(_mm_setr_ps(x0, 0.0f, z, w));
        const __m128i b1 = _mm_castps_si128(_mm_setr_ps(0.0f, x1, 0.0f, z));
        const __m128i b2 = _mm_castps_si128(_mm_setr_ps(w, 0.0f, x0, 0.0f));
        const __m128i b3 = _mm_castps_si128(_mm_setr_ps(z, w, 0.0f, x0));
        const __m128i b4 = _mm_castps_si128(_mm_setr_ps(0.0f, z, w, 0.0f));
        const __m128i b5 = _mm_castps_si128(_mm_setr_ps(x1, 0.0f, z, w));
        const __m128i b6 = _mm_castps_si128(_mm_setr_ps(0.0f, x1, 0.0f, z));
        const __m128i b7 = _mm_castps_si128(_mm_setr_ps(w, 0.0f, 0.0f, 0.0f));
        u8* p = g_state.writePtr;
        // One quad from its (y, y + 1, colour, 0).
        const auto quad = [&](const __m128i r) {
            const __m128i y0 = _mm_shuffle_epi32(r, _MM_SHUFFLE(3, 3, 0, 3));
            _mm_storeu_si128(reinterpret_cast<__m128i*>(p), _mm_or_si128(b0, y0));
            _mm_storeu_si128(reinterpret_cast<__m128i*>(p + 16), _mm_or_si128(b1, _mm_shuffle_epi32(r, _MM_SHUFFLE(3, 0, 3, 2))));
            _mm_storeu_si128(reinterpret_cast<__m128i*>(p + 32), _mm_or_si128(b2, _mm_shuffle_epi32(r, _MM_SHUFFLE(1, 3, 2, 3))));
            _mm_storeu_si128(reinterpret_cast<__m128i*>(p + 48), _mm_or_si128(b3, _mm_shuffle_epi32(r, _MM_SHUFFLE(3, 2, 3, 3))));
            _mm_storeu_si128(reinterpret_cast<__m128i*>(p + 64), _mm_or_si128(b4, _mm_shuffle_epi32(r, _MM_SHUFFLE(2, 3, 3, 1))));
            _mm_storeu_si128(reinterpret_cast<__m128i*>(p + 80), _mm_or_si128(b5, y0));
            _mm_storeu_si128(reinterpret_cast<__m128i*>(p + 96), _mm_or_si128(b6, _mm_shuffle_epi32(r, _MM_SHUFFLE(3, 1, 3, 2))));
            _mm_storel_epi64(reinterpret_cast<__m128i*>(p + 112), _mm_or_si128(b7, _mm_shuffle_epi32(r, _MM_SHUFFLE(3, 3, 2, 3))));
            p += QUAD_BYTES;
        };
        // Two rows at a time share one conversion of their y and y + 1 (the same roundings as
        // one at a time: each an integer converted to the nearest float).
        const __m128i one = _mm_set1_epi32(1);
        i32 i = 0;
        for (; i + 2 <= whole; i += 2) {
            const __m128i yy = _mm_loadl_epi64(reinterpret_cast<const __m128i*>(ys + i));       // ya yb
            const __m128i ys4 = _mm_unpacklo_epi32(yy, _mm_add_epi32(yy, one));                  // ya ya+1 yb yb+1
            const __m128i f = _mm_castps_si128(_mm_cvtepi32_ps(ys4));
            const __m128i cc = _mm_loadl_epi64(reinterpret_cast<const __m128i*>(argb + i));     // ca cb
            const __m128i c0 = _mm_and_si128(cc, _mm_setr_epi32(-1, 0, 0, 0));                  // ca 0
            const __m128i c1 = _mm_srli_epi64(cc, 32);                                            // cb 0
            quad(_mm_unpacklo_epi64(f, c0));
            quad(_mm_unpacklo_epi64(_mm_unpackhi_epi64(f, f), c1));
        }
        for (; i < whole; ++i) {
            const __m128 ys01 = _mm_unpacklo_ps(_mm_set_ss(static_cast<f32>(ys[i])), _mm_set_ss(static_cast<f32>(ys[i] + 1)));
            // (y, y + 1, colour, 0)
            quad(_mm_unpacklo_epi64(_mm_castps_si128(ys01), _mm_cvtsi32_si128(static_cast<i32>(argb[i]))));
        }
        g_state.writePtr = p;
        g_state.vertexCount += 6 * whole;
    } else {
        whole = 0;
    }
#else
    whole = 0;
#endif
    // The rest (and without the vector unit, every quad) one by one; past the room they drop.
    for (i32 i = whole; i < n; ++i)
        dlQuadVtx2DFlat(x0, static_cast<f32>(ys[i]), x1, static_cast<f32>(ys[i] + 1), z, argb[i]);
}

// ---- Particles ---------------------------------------------------------------------------

u8 dlSetParticleConstMode(u8 flag) {
    u8 old = g_state.particleConstMode;
    g_state.particleConstMode = flag;
    g_state.particleSizeDivisor = flag ? 320.0f : 1.0f;
    return old;
}

i32 dlBeginParticles(i32 count, i32 texture) {
    i32 corners = count == -1 ? 4000 : count * 4;
    const i32 r = dlBegin(5, g_state.particleConstMode ? 18 : 146, 0, corners, texture);
    const Matrix4 *projection, *cameraToWorld;
    dlCameraMatrices(&projection, &cameraToWorld);  // once for the batch: every corner asks
    g_state.batchProjection = projection;
    g_state.batchCameraToWorld = cameraToWorld;
    return r;
}

namespace {

struct ParticleCorners {
    f32 a[3], b[3], c[3], d[3];
};

ParticleCorners dlParticleCorners(f32 x, f32 y, f32 z, f32 size, f32 angle) {
    const Matrix4 *proj, *c2w;
    dlCameraMatrices(&proj, &c2w);
    f32 s = size / (g_state.particleSizeDivisor * proj->m[0]);
    f32 cs = std::cos(angle), sn = std::sin(angle);
    const f32* m = c2w->m;
    // (s, 0, 0) and (0, s, 0) turned about z by the angle, then into the world.
    f32 r[3], u[3];
    for (int k = 0; k < 3; ++k) {
        r[k] = s * (cs * m[k] + sn * m[4 + k]);
        u[k] = s * (-sn * m[k] + cs * m[4 + k]);
    }
    ParticleCorners q;
    const f32 p[3] = {x, y, z};
    for (int k = 0; k < 3; ++k) {
        q.a[k] = p[k] - r[k] - u[k];
        q.b[k] = p[k] - r[k] + u[k];
        q.c[k] = p[k] + r[k] + u[k];
        q.d[k] = p[k] + r[k] - u[k];
    }
    return q;
}

}  // namespace

void dlParticleQuad(f32 x, f32 y, f32 z, u32 colour, f32 size, f32 angle) {
    ParticleCorners q = dlParticleCorners(x, y, z, size, angle);
    dlQuadVtxColVav(q.a, colour, 0, 0, q.b, colour, 0, 1, q.c, colour, 1, 1, q.d, colour, 1, 0);
}

void dlParticleQuadNoCol(f32 x, f32 y, f32 z, f32 size, f32 angle) {
    ParticleCorners q = dlParticleCorners(x, y, z, size, angle);
    dlQuadVtxVav(q.a, 0, 0, q.b, 0, 1, q.c, 1, 1, q.d, 1, 0);
}

i32 dlBeginStreaks(i32 count, i32 texture, f32 width) {
    i32 r = dlBeginParticles(count, texture);
    g_state.streakWidth = width;
    return r;
}

namespace {

void dlStreak(f32 x0, f32 y0, f32 z0, f32 x1, f32 y1, f32 z1, const u32* argb) {
    const Matrix4 *proj, *c2w;
    dlCameraMatrices(&proj, &c2w);
    const f32* right = c2w->m;
    const f32* up = c2w->m + 4;
    f32 d[3] = {x1 - x0, y1 - y0, z1 - z0};
    f32 a = (d[0] * right[0] + d[1] * right[1] + d[2] * right[2]) * g_state.streakWidth;
    f32 b = (d[0] * up[0] + d[1] * up[1] + d[2] * up[2]) * g_state.streakWidth;
    f32 o[3];
    for (int k = 0; k < 3; ++k) o[k] = up[k] * a - right[k] * b;
    const f32 p0p[3] = {x0 + o[0], y0 + o[1], z0 + o[2]}, p0m[3] = {x0 - o[0], y0 - o[1], z0 - o[2]};
    const f32 p1p[3] = {x1 + o[0], y1 + o[1], z1 + o[2]}, p1m[3] = {x1 - o[0], y1 - o[1], z1 - o[2]};
    struct V { const f32* p; f32 u, v; };
    const V q[6] = {{p0p, 0, 1}, {p1p, 1, 1}, {p1m, 1, 0}, {p1p, 1, 1}, {p1m, 1, 0}, {p0m, 0, 0}};
    if (argb) {
        WorldVertex whole[6];
        for (i32 i = 0; i < 6; ++i) whole[i] = {q[i].p, *argb, q[i].u, q[i].v};
        if (dlWorldQuadFast(whole)) return;
    }
    for (const V& v : q) {
        dlPos(v.p);
        if (argb) dlVertexColour(*argb);
        dlVertexUv(v.u, v.v);
    }
}

}  // namespace

void dlStreakQuad(f32 x0, f32 y0, f32 z0, f32 x1, f32 y1, f32 z1, u32 colour) {
    u32 c = dlConsoleToArgb(colour);
    dlStreak(x0, y0, z0, x1, y1, z1, &c);
}

void dlStreakQuadNoCol(f32 x0, f32 y0, f32 z0, f32 x1, f32 y1, f32 z1) { dlStreak(x0, y0, z0, x1, y1, z1, nullptr); }

f32 dlGetScaleFactor() { return 1.0f; }
