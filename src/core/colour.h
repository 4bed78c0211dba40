// Colours, curves and arc shapes: blends and scales of packed colours, cubic curves
// (Catmull-Rom, Bézier, a tangent and a bicubic patch), and the jagged arc shapes that
// electric-arc effects lay between two points or along a curve.
#pragma once
#include "core/maths.h"

// ---- Packed colours ----
// Four 8-bit channels. The HUD, menus and frontend use 0xRRGGBBAA (alpha low, 0x80
// opaque); these operations work on byte positions and leave the meaning to the caller.
// Byte results are truncated toward zero.
u32 colLerp(u32 a, u32 b, f32 t);          // all four bytes; t = 1 gives a, t = 0 gives b
u32 colLerpRGB(u32 a, u32 b, f32 t);       // the three upper bytes; the low byte from a
u32 colScaleAlpha(u32 c, f32 f);           // low byte scaled, f in [0, 1]
u32 colScaleRGB(u32 c, f32 f);             // three upper bytes scaled, f in [0, 1]
u32 colDesaturate(u32 c, f32 f);           // f = 1 keeps the colour, f = 0 gives grey

// ---- Cubic curves (t in [0, 1]) ----
// Two-float points are f32[2] (x, y).
void curveCatmullRom(Vector3* out, f32 t, const Vector3* p0, const Vector3* p1,
                     const Vector3* p2, const Vector3* p3);        // p1 at t = 0, p2 at t = 1
void curveCatmullRom2(f32 out[2], f32 t, const f32 p0[2], const f32 p1[2], const f32 p2[2],
                      const f32 p3[2]);
f32 curveCatmullRomScalar(f32 t, f32 a, f32 b, f32 c, f32 d);
void curveBezier(Vector3* out, f32 t, const Vector3* p0, const Vector3* p1, const Vector3* p2,
                 const Vector3* p3);
void curveBezier2(f32 out[2], f32 t, const f32 p0[2], const f32 p1[2], const f32 p2[2],
                  const f32 p3[2]);
void curveBezierTangent(Vector3* out, f32 t, const Vector3* p0, const Vector3* p1,
                        const Vector3* p2, const Vector3* p3);     // the derivative in t
// The 4x4 control grid: row 0 = corners[0], inner[0], inner[1], corners[1];
// rows 1 and 2 = inner[2..5] and inner[6..9]; row 3 = corners[3], inner[10], inner[11],
// corners[2]. u runs along a row, v down the rows.
void curveBezierPatch(Vector3* out, f32 u, f32 v, const Vector3 corners[4],
                      const Vector3 inner[12]);

// ---- Arc shapes ----
constexpr int ARC_SHAPE_COUNT = 32;
constexpr int ARC_SHAPE_POINTS = 17;

// Point 0 of a shape is (0, 0, 0) and point 16 is (0, 1, 0); the points between are
// displaced around that segment. Rebuilt at every level start from the effects stream.
extern Vector3 arcShapes[ARC_SHAPE_COUNT][ARC_SHAPE_POINTS];
// Filled by every placement and read by the caller straight after.
extern Vector3 arcPoints[ARC_SHAPE_POINTS];

void arcShapesInit();                      // level start
i32 arcShapeRandom();                      // a shape index from the effects stream
// shape 0..31.
void arcPlace(i32 shape, f32 scale, const Vector3* from, const Vector3* to);
void arcPlaceBezier(i32 shape, f32 scale, const Vector3* p0, const Vector3* p1,
                    const Vector3* p2, const Vector3* p3);
