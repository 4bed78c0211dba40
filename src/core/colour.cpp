/*
 * Blends, scales and greys packed 32-bit colours byte by byte, and evaluates cubic curves and a
 * bicubic patch. The colour functions pull out a byte, work on it as a float and mask the
 * truncated result back into its own place, so no channel spills into its neighbour. The curve
 * functions turn t into four weights and apply the same weights to each coordinate; the tangent
 * evaluates a derivative polynomial directly. Nothing here keeps state between calls.
 */
#include "core/colour.h"

static u32 colByte(u32 c, int shift) {
    return (c >> shift) & 0xFFu;
}

// Casting through i32 keeps a small negative result defined, which a direct cast from a negative
// float to u32 is not. Bytes 200 in a and 100 in b at t = 0.25 give 75 + 50 = 125. The mask wraps
// and does not clamp: t = 2 would give 300, stored as 44, so t must stay in [0, 1].
static u32 colBlendByte(u32 a, u32 b, int shift, f32 t) {
    f32 v = (f32)colByte(b, shift) * (1.0f - t) + (f32)colByte(a, shift) * t;
    return ((u32)(i32)v & 0xFFu) << shift;
}

static u32 colScaleByte(u32 c, int shift, f32 f) {
    return ((u32)(i32)((f32)colByte(c, shift) * f) & 0xFFu) << shift;
}

u32 colLerp(u32 a, u32 b, f32 t) {
    return colBlendByte(a, b, 24, t) | colBlendByte(a, b, 16, t) | colBlendByte(a, b, 8, t) |
           colBlendByte(a, b, 0, t);
}

u32 colLerpRGB(u32 a, u32 b, f32 t) {
    return colBlendByte(a, b, 24, t) | colBlendByte(a, b, 16, t) | colBlendByte(a, b, 8, t) |
           (a & 0xFFu);
}

u32 colScaleAlpha(u32 c, f32 f) {
    return (c & 0xFFFFFF00u) | colScaleByte(c, 0, f);
}

u32 colScaleRGB(u32 c, f32 f) {
    return colScaleByte(c, 24, f) | colScaleByte(c, 16, f) | colScaleByte(c, 8, f) | (c & 0xFFu);
}

// The channel left untouched is the one in bits 24..31, while colScaleRGB keeps the low byte. With
// byte 0 = 200, bytes 1 and 2 = 0 and f = 0.5, grey truncates to 42 and the three bytes become
// 121, 21 and 21.
u32 colDesaturate(u32 c, f32 f) {
    f32 b0 = (f32)colByte(c, 0);
    f32 b1 = (f32)colByte(c, 8);
    f32 b2 = (f32)colByte(c, 16);
    f32 grey = (f32)(i32)(0.212671f * b0 + 0.71516f * b1 + 0.072169f * b2);
    f32 keep = 1.0f - f;
    u32 r0 = (u32)(i32)(b0 * f + grey * keep) & 0xFFu;
    u32 r1 = (u32)(i32)(b1 * f + grey * keep) & 0xFFu;
    u32 r2 = (u32)(i32)(b2 * f + grey * keep) & 0xFFu;
    return (c & 0xFF000000u) | (r2 << 16) | (r1 << 8) | r0;
}

// ---- Curves ----

struct CurveWeights {
    f32 w0, w1, w2, w3;
};

// The weights sum to 1, so moving all four points moves the curve equally. At t = 0.5 they are
// -0.0625, 0.5625, 0.5625, -0.0625.
static CurveWeights curveCatmullRomWeights(f32 t) {
    f32 t2 = t * t;
    f32 t3 = t2 * t;
    return {(2.0f * t2 - t3 - t) * 0.5f, (3.0f * t3 - 5.0f * t2 + 2.0f) * 0.5f,
            (-3.0f * t3 + 4.0f * t2 + t) * 0.5f, (t3 - t2) * 0.5f};
}

// Bernstein weights B(0..3) of the cubic.
static CurveWeights curveBezierWeights(f32 t) {
    f32 s = 1.0f - t;
    return {s * s * s, 3.0f * s * s * t, 3.0f * s * t * t, t * t * t};
}

static f32 curveApply(const CurveWeights& w, f32 a, f32 b, f32 c, f32 d) {
    return a * w.w0 + b * w.w1 + c * w.w2 + d * w.w3;
}

static void curveApply3(Vector3* out, const CurveWeights& w, const Vector3* p0,
                        const Vector3* p1, const Vector3* p2, const Vector3* p3) {
    out->x = curveApply(w, p0->x, p1->x, p2->x, p3->x);
    out->y = curveApply(w, p0->y, p1->y, p2->y, p3->y);
    out->z = curveApply(w, p0->z, p1->z, p2->z, p3->z);
}

void curveCatmullRom(Vector3* out, f32 t, const Vector3* p0, const Vector3* p1,
                     const Vector3* p2, const Vector3* p3) {
    curveApply3(out, curveCatmullRomWeights(t), p0, p1, p2, p3);
}

void curveCatmullRom2(f32 out[2], f32 t, const f32 p0[2], const f32 p1[2], const f32 p2[2],
                      const f32 p3[2]) {
    CurveWeights w = curveCatmullRomWeights(t);
    out[0] = curveApply(w, p0[0], p1[0], p2[0], p3[0]);
    out[1] = curveApply(w, p0[1], p1[1], p2[1], p3[1]);
}

f32 curveCatmullRomScalar(f32 t, f32 a, f32 b, f32 c, f32 d) {
    return curveApply(curveCatmullRomWeights(t), a, b, c, d);
}

void curveBezier(Vector3* out, f32 t, const Vector3* p0, const Vector3* p1, const Vector3* p2,
                 const Vector3* p3) {
    curveApply3(out, curveBezierWeights(t), p0, p1, p2, p3);
}

void curveBezier2(f32 out[2], f32 t, const f32 p0[2], const f32 p1[2], const f32 p2[2],
                  const f32 p3[2]) {
    CurveWeights w = curveBezierWeights(t);
    out[0] = curveApply(w, p0[0], p1[0], p2[0], p3[0]);
    out[1] = curveApply(w, p0[1], p1[1], p2[1], p3[1]);
}

// Derivative of the Bernstein cubic in nested form: 3(b - a) at t = 0 and 3(d - c) at t = 1.
static f32 curveBezierSlope(f32 t, f32 a, f32 b, f32 c, f32 d) {
    return 3.0f * ((b - a) + t * (2.0f * (a - 2.0f * b + c) + t * (3.0f * (b - c) + d - a)));
}

void curveBezierTangent(Vector3* out, f32 t, const Vector3* p0, const Vector3* p1,
                        const Vector3* p2, const Vector3* p3) {
    out->x = curveBezierSlope(t, p0->x, p1->x, p2->x, p3->x);
    out->y = curveBezierSlope(t, p0->y, p1->y, p2->y, p3->y);
    out->z = curveBezierSlope(t, p0->z, p1->z, p2->z, p3->z);
}

void curveBezierPatch(Vector3* out, f32 u, f32 v, const Vector3 corners[4],
                      const Vector3 inner[12]) {
    // The corners run round the edge, so corners[2] lies at u = v = 1 and corners[3] at u = 0, v =
    // 1.
    const Vector3* grid[4][4] = {
        {&corners[0], &inner[0], &inner[1], &corners[1]},
        {&inner[2], &inner[3], &inner[4], &inner[5]},
        {&inner[6], &inner[7], &inner[8], &inner[9]},
        {&corners[3], &inner[10], &inner[11], &corners[2]},
    };
    CurveWeights wu = curveBezierWeights(u);
    CurveWeights wv = curveBezierWeights(v);
    const f32 bu[4] = {wu.w0, wu.w1, wu.w2, wu.w3};
    const f32 bv[4] = {wv.w0, wv.w1, wv.w2, wv.w3};
    // Summed locally, so out may point at one of the control points.
    Vector3 sum = {0.0f, 0.0f, 0.0f};
    for (int i = 0; i < 4; i++) {
        for (int j = 0; j < 4; j++) {
            f32 w = bv[i] * bu[j];
            sum.x += w * grid[i][j]->x;
            sum.y += w * grid[i][j]->y;
            sum.z += w * grid[i][j]->z;
        }
    }
    *out = sum;
}
