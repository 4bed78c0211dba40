// Swept and static spheres against collision polygons and panes; circles moving in the
// x-z plane against points, one-sided walls and circles.
#include <cmath>

#include "core/geomint.h"
#include "core/geomtypes.h"
#include "platform/win32_log.h"

using namespace geomv;

namespace {

// Lets sweepPoly read model polygons and panes through the same member names. It borrows p, so the
// opened polygon must outlive it.
struct ModelAcc {
    const GeomModelPoly* p;
    i32 count() const { return p->count; }
    Vector3 vertex(i32 k) const { return geomModelPolyVertex(p, k); }
    const Vector3& normal() const { return p->normal; }
    u32 inside(const Vector3& q) const { return geomModelPolyInside(p, at(q, p->u), at(q, p->v)); }
};

struct PaneAcc {
    const GeomPane* p;
    i32 count() const { return p->count; }
    Vector3 vertex(i32 k) const { return geomPaneVertex(p, k); }
    const Vector3& normal() const { return p->normal; }
    u32 inside(const Vector3& q) const { return geomPaneInside(p, at(q, p->u), at(q, p->v)); }
};

// Tests the face first, and the edges only when the contact point falls outside it. The out values
// can be written on a miss too, so they count only after a return of 1.
template <class Acc>
u32 sweepPoly(const Acc& poly, const Vector3& S, const Vector3& D, f32 r, u32 oneSided,
              Vector3* outPoint, Vector3* outNormal, f32* outDepth, f32* inOutT, u32 noEdges) {
    const Vector3 E = add(S, D);
    Vector3 n = poly.normal();
    const f32 off = dot(n, poly.vertex(poly.count() - 1));
    f32 s0 = dot(n, S) - off, s1 = dot(n, E) - off;
    if (!finite(s0) || !finite(s1) || !finite(r)) return 0;
    // Two-sided polygons are turned to face the start. One-sided ones keep a negative s0 for a
    // centre behind them.
    if (!oneSided && s0 < 0.0f) {
        n = neg(n);
        s0 = -s0;
        s1 = -s1;
    }
    f32 t, depth;
    if (std::fabs(s0) >= r) {
        // A sphere clear of the plane must start in front and end nearer than r. With s0 5, s1 -3
        // and r 1, t = 4 / 8 = 0.5.
        if (s0 <= r || s1 >= r) return 0;
        depth = 0.0f;
        t = (s0 - r) / (s0 - s1);
    } else {
        t = 0.0f;
        // Overlapping at the start gives a negative depth: s0 0.25 and r 1 make -0.75.
        depth = s0 - r;
    }
    *outDepth = depth;
    if (!(t <= *inOutT)) return 0;
    // r + depth is the centre's distance from the plane at t, so P is the centre's foot on the
    // plane in both cases.
    const Vector3 P = madd(madd(S, D, t), n, -(r + depth));
    *outPoint = P;
    if (poly.inside(P)) {
        *outNormal = n;
        *inOutT = t;
        return 1;
    }
    if (noEdges) return 0;
    f32 tBest = 1.0f;
    bool any = false;
    // Starting from the last vertex closes the loop and makes each vertex the end a of one edge;
    // geomSphereSweepEdge tests only that end.
    Vector3 prev = poly.vertex(poly.count() - 1);
    for (i32 k = 0; k < poly.count(); ++k) {
        const Vector3 cur = poly.vertex(k);
        if (geomSphereSweepEdge(&S, &D, r, &prev, &cur, &tBest, outPoint)) any = true;
        prev = cur;
    }
    if (!any) return 0;
    // The normal points from the contact to the centre at the time of the hit; a nearly zero
    // vector is left unscaled.
    Vector3 nn = sub(madd(S, D, tBest), *outPoint);
    const f32 l2 = lenSq(nn);
    if (l2 > 1e-7f) nn = scale(nn, 1.0f / std::sqrt(l2));
    *outNormal = nn;
    const f32 d = std::sqrt(lenSq(sub(*outPoint, S))) - r;
    *outDepth = d <= 0.0f ? d : 0.0f;
    *inOutT = tBest;
    return 1;
}

// Not cleared once set, so the message below appears at most once per run.
bool s_badNeighbourLogged = false;

// Edge smoothing: is the edge (i0, i1) shared with a neighbour within about 30 degrees of
// coplanar? The first neighbour entry naming the edge decides.
bool smoothEdge(const ModelCollision* mesh, const ModelPolygon* polygons, const ModelPolygon* poly,
                i32 i0, i32 i1) {
    if (!mesh->neighbours || poly->neighbourCount == 0) return false;
    const i32 count = poly->vertexCount;
    const u8* entries = mesh->neighbours.get() + 2 * static_cast<u32>(poly->neighbourOffset);
    for (i32 k = 0; k < poly->neighbourCount; ++k) {
        const i32 e = entries[2 * k] & 15;
        // The last edge wraps: with 4 vertices, e = 3 runs from vertex 3 to vertex 0. Either
        // direction matches.
        const i32 f = (e + 1) % count;
        if (!((e == i0 && f == i1) || (e == i1 && f == i0))) continue;
        // The entry's position in the list names the neighbouring polygon.
        if (!polygons || k >= mesh->polygonCount) {
            if (!s_badNeighbourLogged) {
                s_badNeighbourLogged = true;
                logPrintf("geom: neighbour entry %d beyond the %d polygons of its mesh\n", k,
                          mesh->polygonCount);
            }
            return false;
        }
        const ModelPolygon& nb = polygons[k];
        // Both normals are stored times 127, so the product is divided by 127 * 127 to give the
        // cosine.
        const f32 c = (nb.normal[0] * poly->normal[0] + nb.normal[1] * poly->normal[1] +
                       nb.normal[2] * poly->normal[2]) * (1.0f / (127.0f * 127.0f));
        return c >= 0.866f;
    }
    return false;
}

}  // namespace

// Finds when the centre comes within r of the line through a and b, then falls back to a sphere
// around a. A hit must be earlier than *inOutTBest, which it lowers, so calls made edge after edge
// leave the nearest contact.
u32 geomSphereSweepEdge(const Vector3* S, const Vector3* D, f32 r, const Vector3* a,
                        const Vector3* b, f32* inOutTBest, Vector3* outPoint) {
    const Vector3 e = sub(*b, *a), w = sub(*S, *a);
    const f32 De = dot(*D, e), DD = dot(*D, *D), ee = dot(e, e), we = dot(w, e), wD = dot(w, *D);
    const f32 ww = dot(w, w);
    // Quadratic for the infinite cylinder, multiplied through by ee. With a at the origin, b (4,
    // 0, 0), S (1, 3, 0), D (0, -4, 0) and r 1, the coefficients are -256, 384 and -128, and the
    // roots 0.5 and 1.
    const f32 alpha = De * De - DD * ee;
    const f32 beta = 2.0f * (De * we - ee * wD);
    const f32 gamma = we * we + ee * r * r - ee * ww;
    const f32 disc = beta * beta - 4.0f * alpha * gamma;
    // Without motion or with a zero-length edge disc is 0, which keeps the divisions by alpha and
    // ee from running.
    if (disc > 0.0f) {
        const f32 s = std::sqrt(disc);
        const f32 ta = (-beta - s) / (2.0f * alpha), tb = (-beta + s) / (2.0f * alpha);
        const f32 t = ta < tb ? ta : tb;
        if (t >= 0.0f && t < *inOutTBest) {
            const f32 u = dot(sub(madd(*S, *D, t), *a), e) / ee;
            // u = 1 is left out because that end is the a of the next edge in a closed loop.
            if (u >= 0.0f && u < 1.0f) {
                const Vector3 p = madd(*a, e, u);
                if (finite(p)) {
                    *inOutTBest = t;
                    *outPoint = p;
                    return 1;
                }
            }
        }
    }
    // The end a alone.
    const f32 vb = 2.0f * wD, vc = ww - r * r;
    const f32 vdisc = vb * vb - 4.0f * DD * vc;
    // A sphere that does not move has vdisc 0 and leaves before the division by DD.
    if (!(vdisc > 0.0f)) return 0;
    const f32 t = (-vb - std::sqrt(vdisc)) / (2.0f * DD);
    if (!(t >= 0.0f && t < *inOutTBest)) return 0;
    *inOutTBest = t;
    *outPoint = *a;
    return 1;
}

u32 geomSphereModelPoly(const SphereSweepQuery* q, const void* vertices, const ModelCollision* mesh,
                        const Vector3* meshOrigin, u32 compressed, const ModelPolygon* polygons,
                        const ModelPolygon* poly, u32 oneSided, Vector3* outPoint,
                        Vector3* outNormal, f32* outDepth, u32 noEdges) {
    GeomModelPoly p;
    if (!geomModelPolyOpen(&p, vertices, mesh, meshOrigin, compressed, poly)) return 0;
    const Vector3& c = q->start;
    const f32 r = q->radius;
    f32 s = dot(p.normal, c) - dot(p.normal, geomModelPolyVertex(&p, p.count - 1));
    // Touching at exactly r counts, with depth 0. The negated comparison refuses a NaN distance
    // too.
    if (!(std::fabs(s) <= r) || !finite(c)) return 0;
    Vector3 N = p.normal;
    if (!oneSided && s < 0.0f) {
        N = neg(N);
        s = -s;
    }
    // With a one-sided polygon and the centre behind it s stays negative: s -0.5 and r 1 give a
    // depth of -1.5, the full way back to the front.
    const f32 faceDepth = s - r;
    *outDepth = faceDepth < 0.0f ? faceDepth : 0.0f;
    const Vector3 foot = madd(c, N, -s);
    *outPoint = foot;
    if (geomModelPolyInside(&p, at(foot, p.u), at(foot, p.v))) {
        *outNormal = N;
        return 1;
    }
    if (noEdges) return 0;
    Vector3 Q;
    i32 i0 = 0, i1 = 0;
    const f32 d2 = geomPointModelPolyEdgeDistSq(&c, vertices, mesh, meshOrigin, compressed, poly,
                                                &Q, &i0, &i1);
    if (!(d2 < r * r)) return 0;
    // On a smooth shared edge the face's foot, depth and normal are kept, so the seam does not
    // tilt the contact normal.
    if (smoothEdge(mesh, polygons, poly, i0, i1)) {
        *outNormal = N;
        return 1;
    }
    *outPoint = Q;
    const Vector3 e = sub(c, Q);
    // A centre practically on the edge gives no usable direction, so the face normal is used below
    // instead.
    const f32 dist = std::sqrt(lenSq(e));
    const f32 depth = dist - r;
    *outDepth = depth < 0.0f ? depth : 0.0f;
    *outNormal = dist <= 0.0001f ? N : scale(e, 1.0f / dist);
    return 1;
}

u32 geomSphereSweepModelPoly(const SphereSweepQuery* q, const void* vertices,
                             const ModelCollision* mesh, const Vector3* meshOrigin, u32 compressed,
                             const ModelPolygon* poly, u32 oneSided, Vector3* outPoint,
                             Vector3* outNormal, f32* outDepth, f32* inOutT, u32 noEdges) {
    GeomModelPoly p;
    if (!geomModelPolyOpen(&p, vertices, mesh, meshOrigin, compressed, poly)) return 0;
    return sweepPoly(ModelAcc{&p}, q->start, q->delta, q->radius, oneSided, outPoint, outNormal,
                     outDepth, inOutT, noEdges);
}

// q->isStatic picks the test. The static one reports time 0 even on a miss; the sweep starts from
// 1, the whole step. Only the static test smooths shared edges.
u32 geomSphereSweepQueryModelPoly(const SphereSweepQuery* q, const void* vertices,
                                  const ModelCollision* mesh, const Vector3* meshOrigin,
                                  u32 compressed, const ModelPolygon* polygons,
                                  const ModelPolygon* poly, u32 oneSided, Vector3* outPoint,
                                  Vector3* outNormal, f32* outDepth, f32* outT, u32 noEdges) {
    if (q->isStatic) {
        *outT = 0.0f;
        return geomSphereModelPoly(q, vertices, mesh, meshOrigin, compressed, polygons, poly,
                                   oneSided, outPoint, outNormal, outDepth, noEdges);
    }
    *outT = 1.0f;
    return geomSphereSweepModelPoly(q, vertices, mesh, meshOrigin, compressed, poly, oneSided,
                                    outPoint, outNormal, outDepth, outT, noEdges);
}

u32 geomSphereSweepPane(const Vector3* start, const Vector3* delta, f32 radius,
                        const FxGlassPane* pane, u32 oneSided, Vector3* outPoint,
                        Vector3* outNormal, f32* outDepth, f32* inOutT, u32 noEdges) {
    GeomPane p;
    if (!geomPaneOpen(&p, pane)) return 0;
    return sweepPoly(PaneAcc{&p}, *start, *delta, radius, oneSided, outPoint, outNormal, outDepth,
                     inOutT, noEdges);
}

u32 geomSphereSweepSphere(const Vector3* startA, const Vector3* deltaA, f32 rA, const Vector3* startB,
                          const Vector3* deltaB, f32 rB, f32* outT) {
    // B's motion relative to A.
    const Vector3 w = sub(*startB, *startA), v = sub(*deltaB, *deltaA);
    const f32 rs = rA + rB;
    const f32 c = lenSq(w) - rs * rs;
    if (!finite(c) || !finite(v)) return 0;
    if (c <= 0.0f) {
        *outT = 0.0f;
        return 1;
    }
    const f32 a = lenSq(v), b = dot(w, v);
    if (!(a > 0.0f) || b >= 0.0f) return 0;   // still, or moving apart
    // For centres 10 apart, radii summing to 2 and an approach of 16, a = 256, b = -160 and c =
    // 96, so t = (160 - 32) / 256 = 0.5.
    const f32 disc = b * b - a * c;
    if (!(disc >= 0.0f)) return 0;
    const f32 t = (-b - std::sqrt(disc)) / a;
    if (!(t >= 0.0f && t <= 1.0f)) return 0;
    *outT = t;
    return 1;
}

// ---- Circles in the x-z plane ----------------------------------------------------------------

f32 geomCircleSweepPoint2d(f32 x, f32 z, f32 r, f32 ux, f32 uz, f32 px, f32 pz,
                           f32* outNormal2d) {
    const f32 wx = px - x, wz = pz - z;
    // (ux, uz) must have unit length: c is then the point's sideways offset and t a distance. With
    // r 5, direction (1, 0) and the point 10 ahead and 3 aside, c = 3, h = 4 and t = 6.
    const f32 c = wz * ux - wx * uz;
    if (!(std::fabs(c) <= r)) return GEOM_FAR;
    const f32 h = sqrtOrZero((c + r) * (r - c));
    f32 t = (wx * ux + wz * uz) - h;
    if (!finite(t)) return GEOM_FAR;
    // The point lies t + h ahead of the centre. An overlap blocks with 0 only while the point is
    // ahead, so the circle can move off it. With r 5, c 3 and h 4, 2 ahead gives t = -2 and 13 <
    // 25; 1 behind gives t = -5 and 34, hence GEOM_FAR.
    if (t <= -1e-5f) {
        if (outNormal2d) {
            outNormal2d[0] = -ux;
            outNormal2d[1] = -uz;
        }
        return c * c + t * t < r * r - 1e-5f ? 0.0f : GEOM_FAR;
    }
    if (t < 0.0f) t = 0.0f;
    if (outNormal2d) {
        // Vector from the point to the centre at contact, (-4, -3) in the example above. It has
        // length r, so only a zero radius skips the scaling.
        f32 nx = c * uz - h * ux, nz = -c * ux - h * uz;
        const f32 l2 = nx * nx + nz * nz;
        if (l2 > 0.0f) {
            const f32 inv = 1.0f / std::sqrt(l2);
            nx *= inv;
            nz *= inv;
        }
        outNormal2d[0] = nx;
        outNormal2d[1] = nz;
    }
    return t;
}

f32 geomCircleSweepSegment2d(f32 x, f32 z, f32 r, f32 dx, f32 dz, f32 ax, f32 az, f32 bx, f32 bz,
                             f32* outNormal2d) {
    const f32 ex = bx - ax, ez = bz - az;
    return geomCircleStepSegment2d(geomCircleStep2d(x, z, r, dx, dz), ax, az, bx, bz, ex, ez, ex * ex + ez * ez,
                                   outNormal2d, [](f32, f32) { return false; });
}

f32 geomCircleSweepCircle2d(f32 x, f32 z, f32 r, f32 dx, f32 dz, f32 cx, f32 cz, f32 cradius,
                            f32* outNormal2d) {
    const f32 L = sqrtOrZero(dx * dx + dz * dz);
    if (!(L > 0.0f) || !finite(L)) return 1.0f;
    // Growing the moving circle by cradius reduces the other one to a point.
    const f32 t = geomCircleSweepPoint2d(x, z, r + cradius, dx / L, dz / L, cx, cz, outNormal2d);
    if (t >= L) return 1.0f;
    if (t <= 0.0f) return 0.0f;
    // Turns the distance back into a fraction of the step: 6 along a step of 8 gives 0.75.
    return t / L;
}
