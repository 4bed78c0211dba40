// Squared distances between points, lines, segments and planes, with closest points.
#include <cmath>

#include "core/geomint.h"

using namespace geomv;

// Finds how close two simple shapes come and where, by projecting onto a direction or minimising a
// quadratic in the positions along both. The polygon edge search runs the point-to-segment
// function on each edge in turn; the other functions work alone, and none keeps state between
// calls. Results differ in kind: most are squared distances, the plane function gives a signed
// plain distance, and two functions give only parameters along their inputs. Line directions and
// the plane normal must have unit length, while segments may have any length.
f32 geomPointLineDistSq(const Vector3* p, const Vector3* a, const Vector3* u, Vector3* outClosest) {
    // Nothing divides by the length of u, so it must be 1. With u = (2,0,0) and p 3 units along x
    // from a, t would be 6 and c would land 12 units away.
    const f32 t = dot(sub(*p, *a), *u);
    const Vector3 c = madd(*a, *u, t);
    if (outClosest) *outClosest = c;
    return lenSq(sub(*p, c));
}

f32 geomPointSegmentDistSq(const Vector3* p, const Vector3* a, const Vector3* b,
                           Vector3* outClosest, f32* outT) {
    const Vector3 e = sub(*b, *a);
    f32 t = dot(sub(*p, *a), e);
    // A zero-length segment gives t = 0 and leaves here, so the division below only runs with 0 <
    // t < ee.
    if (t <= 0.0f) {
        t = 0.0f;
    } else {
        const f32 ee = lenSq(e);
        // Here t is still scaled by ee. For e = (4,0,0) and p 3 units along it, t = 12 and ee =
        // 16, giving 0.75.
        t = t >= ee ? 1.0f : t / ee;
    }
    const Vector3 c = madd(*a, e, t);
    if (outT) *outT = t;
    if (outClosest) *outClosest = c;
    return lenSq(sub(*p, c));
}

f32 geomSegmentSegmentDistSq(const Vector3* a0, const Vector3* a1, const Vector3* b0v,
                             const Vector3* b1v, Vector3* outA, Vector3* outB) {
    // The squared distance at (s, t) is a00*s*s + 2*a01*s*t + a11*t*t + 2*b0*s + 2*b1*t + c, to be
    // minimised over the unit square. The minus signs in a01 and b1 come from subtracting the
    // second segment's point.
    const Vector3 D0 = sub(*a1, *a0), D1 = sub(*b1v, *b0v), k = sub(*a0, *b0v);
    const f32 a00 = dot(D0, D0), a01 = -dot(D0, D1), a11 = dot(D1, D1);
    const f32 b0 = dot(k, D0), c = dot(k, k);
    const f32 det = std::fabs(a00 * a11 - a01 * a01);
    const f32 b1 = -dot(k, D1);
    f32 s, t, d2, tmp;

    // Minimum on the edge s = 1 of the square, t free (or clamped).
    auto edgeS1 = [&]() {
        s = 1.0f;
        // Half the slope in t at the corner (1, 0). If it is not negative the minimum is at t = 0;
        // if it is still negative at t = 1 the minimum is there. The division is reached only when
        // 0 < -tmp < a11, so a11 is not zero. The other three edges work the same way.
        tmp = a01 + b1;
        if (tmp >= 0.0f) {
            t = 0.0f;
            d2 = a00 + 2.0f * b0 + c;
        } else if (-tmp >= a11) {
            t = 1.0f;
            d2 = a00 + a11 + c + 2.0f * (b0 + tmp);
        } else {
            t = -tmp / a11;
            d2 = tmp * t + a00 + 2.0f * b0 + c;
        }
    };
    // s = 0, t free.
    auto edgeS0 = [&]() {
        s = 0.0f;
        if (b1 >= 0.0f) {
            t = 0.0f;
            d2 = c;
        } else if (-b1 >= a11) {
            t = 1.0f;
            d2 = a11 + 2.0f * b1 + c;
        } else {
            t = -b1 / a11;
            d2 = b1 * t + c;
        }
    };
    // t = 0, s free.
    auto edgeT0 = [&]() {
        t = 0.0f;
        if (b0 >= 0.0f) {
            s = 0.0f;
            d2 = c;
        } else if (-b0 >= a00) {
            s = 1.0f;
            d2 = a00 + 2.0f * b0 + c;
        } else {
            s = -b0 / a00;
            d2 = b0 * s + c;
        }
    };
    // t = 1, s free.
    auto edgeT1 = [&]() {
        t = 1.0f;
        tmp = a01 + b0;
        if (tmp >= 0.0f) {
            s = 0.0f;
            d2 = a11 + 2.0f * b1 + c;
        } else if (-tmp >= a00) {
            s = 1.0f;
            d2 = a00 + a11 + c + 2.0f * (b1 + tmp);
        } else {
            s = -tmp / a00;
            d2 = tmp * s + a11 + 2.0f * b1 + c;
        }
    };

    if (det >= 1e-5f) {
        // The unconstrained minimum, still multiplied by det. Comparing with 0 and det places it
        // in the square or in one of eight regions around it without dividing.
        s = a01 * b1 - a11 * b0;
        t = a01 * b0 - a00 * b1;
        if (s >= 0.0f) {
            if (s <= det) {
                if (t >= 0.0f) {
                    if (t <= det) {
                        const f32 inv = 1.0f / det;
                        s *= inv;
                        t *= inv;
                        d2 = s * (a00 * s + a01 * t + 2.0f * b0) + t * (a01 * s + a11 * t + 2.0f * b1) + c;
                    } else {
                        edgeT1();
                    }
                } else {
                    edgeT0();
                }
            } else if (t >= 0.0f) {
                if (t <= det) {
                    edgeS1();
                } else {
                    // Beyond both s = 1 and t = 1 the minimum can be on either edge. The slope in
                    // s at the corner (1, 1) decides: if a00 + a01 + b0 >= 0, moving back along t
                    // = 1 does not raise the distance.
                    tmp = a01 + b0;
                    if (-tmp <= a00) edgeT1();
                    else edgeS1();
                }
            } else {
                if (-b0 < a00) edgeT0();
                else edgeS1();
            }
        } else if (t >= 0.0f) {
            if (t <= det) {
                edgeS0();
            } else {
                // Beyond s = 0 and t = 1, a negative slope in s at the corner (0, 1) means that
                // the distance falls along t = 1.
                tmp = a01 + b0;
                if (tmp < 0.0f) edgeT1();
                else edgeS0();
            }
        } else {
            if (b0 < 0.0f) edgeT0();
            else edgeS0();
        }
    } else if (a00 == 0.0f) {
        // The first segment is a point: the parallel cases below would not look along the
        // second one.
        edgeS0();
    } else if (a01 > 0.0f) {
        // Parallel, directions at an obtuse angle.
        if (b0 >= 0.0f) {
            // The second segment starts level with or behind a0 and runs further back, so the two
            // starting points are nearest.
            s = 0.0f;
            t = 0.0f;
            d2 = c;
        } else if (-b0 <= a00) {
            s = -b0 / a00;
            t = 0.0f;
            d2 = b0 * s + c;
        } else {
            s = 1.0f;
            tmp = a00 + b0;
            // The second segment starts past a1 and runs back towards it. On the x axis, 0 to 2
            // against 5 to 1 gives a00 = 4, a01 = 8, b0 = -10 and tmp = -6, so t = 6/8 = 0.75, the
            // point x = 2.
            if (-tmp >= a01) {
                t = 1.0f;
                d2 = a00 + a11 + c + 2.0f * (a01 + b0 + b1);
            } else {
                t = -tmp / a01;
                d2 = a00 + 2.0f * b0 + c + t * (a11 * t + 2.0f * (a01 + b1));
            }
        }
    } else {
        // Parallel, acute or orthogonal.
        if (-b0 >= a00) {
            s = 1.0f;
            t = 0.0f;
            d2 = a00 + 2.0f * b0 + c;
        } else if (b0 <= 0.0f) {
            s = -b0 / a00;
            t = 0.0f;
            d2 = b0 * s + c;
        } else {
            s = 0.0f;
            // A zero-length second segment has a01 = 0 and b0 > 0 here, so it takes t = 1 and
            // never reaches the division by a01.
            if (b0 >= -a01) {
                t = 1.0f;
                d2 = a11 + 2.0f * b1 + c;
            } else {
                t = -b0 / a01;
                d2 = c + t * (2.0f * b1 + a11 * t);
            }
        }
    }
    if (outA) *outA = madd(*a0, D0, s);
    if (outB) *outB = madd(*b0v, D1, t);
    // Rounding can leave d2 slightly below zero when the segments touch.
    return std::fabs(d2);
}

void geomSegmentClosestPoints(f32 a, f32 b, f32 c, f32 d, f32 e, f32* outSc, f32* outTc) {
    // Minimises a*s*s - 2*b*s*t + c*t*t + 2*d*s - 2*e*t with s and t in 0..1. Numerators and
    // denominators stay apart until the end, so clamping needs no division.
    const f32 D = a * c - b * b;
    f32 sN, sD, tN, tD;
    if (D > 0.0f) {
        sN = b * e - c * d;
        sD = D;
        tN = a * e - b * d;
        tD = D;
    } else {
        // For parallel segments s starts at 0 and the clamping of t below corrects it. With a = b
        // = c = 4 and d = e = -6, tN = -6 becomes 0 and -d = 6 > a sets s to 1.
        sN = 0.0f;
        sD = 1.0f;
        tN = e;
        tD = c;
    }
    if (sN < 0.0f) {
        // Once s is clamped, t must be solved again for that edge: e / c at s = 0, (e + b) / c at
        // s = 1.
        sN = 0.0f;
        tN = e;
        tD = c;
    } else if (sN > sD) {
        sN = sD;
        tN = e + b;
        tD = c;
    }
    if (tN < 0.0f) {
        tN = 0.0f;
        // Clamping t moves the best s in turn: -d / a at t = 0 and (b - d) / a at t = 1, each held
        // to 0..1.
        if (-d < 0.0f) sN = 0.0f;
        else if (-d > a) sN = sD;
        else {
            sN = -d;
            sD = a;
        }
    } else if (tN > tD) {
        tN = tD;
        if (b - d < 0.0f) sN = 0.0f;
        else if (b - d > a) sN = sD;
        else {
            sN = b - d;
            sD = a;
        }
    }
    // A zero-length segment has a zero denominator: its parameter is 0.
    *outSc = sD != 0.0f ? sN / sD : 0.0f;
    *outTc = tD != 0.0f ? tN / tD : 0.0f;
}

void geomLineClosestApproach(const Vector3* pa, const Vector3* ua, const Vector3* pb,
                             const Vector3* ub, f32* outAlpha, f32* outBeta) {
    const Vector3 q = sub(*pb, *pa);
    const f32 c = dot(*ua, *ub);
    const f32 q1 = dot(*ua, q), q2 = -dot(*ub, q);
    // With unit directions this is the squared sine of the angle between the lines. Parallel lines
    // have no single nearest pair, so both parameters become 0.
    const f32 d = 1.0f - c * c;
    if (d <= 0.0f) {
        *outAlpha = 0.0f;
        *outBeta = 0.0f;
        return;
    }
    *outAlpha = (q1 + c * q2) / d;
    *outBeta = (c * q1 + q2) / d;
}

f32 geomSegmentPlaneNearest(const Vector3* p0, const Vector3* p1, const Vector3* q,
                            const Vector3* n, Vector3* outSegmentPoint, Vector3* outPlanePoint) {
    const f32 d0 = dot(sub(*p0, *q), *n), d1 = dot(sub(*p1, *q), *n);
    if ((d0 > 0.0f && d1 < 0.0f) || (d0 < 0.0f && d1 > 0.0f)) {
        // Distances of 1 and -3 give f = 1/4, a quarter of the way from p0 to p1.
        const f32 f = std::fabs(d0) / (std::fabs(d1) + std::fabs(d0));
        const Vector3 x = madd(*p0, sub(*p1, *p0), f);
        if (outSegmentPoint) *outSegmentPoint = x;
        if (outPlanePoint) *outPlanePoint = x;
        return 0.0f;
    }
    bool chooseP1;
    // Both ends are on one side or touch the plane, so the end with the smaller absolute distance
    // wins; a tie takes p1.
    if (d0 > 0.0f || d1 > 0.0f) chooseP1 = d1 <= d0;
    else chooseP1 = d0 <= d1;
    const Vector3& P = chooseP1 ? *p1 : *p0;
    const f32 dP = chooseP1 ? d1 : d0;
    if (outSegmentPoint) *outSegmentPoint = P;
    if (outPlanePoint) *outPlanePoint = madd(P, *n, -dP);
    return dP;
}

f32 geomPointModelPolyEdgeDistSq(const Vector3* p, const void* vertices, const ModelCollision* mesh,
                                 const Vector3* meshOrigin, u32 compressed,
                                 const ModelPolygon* poly, Vector3* outClosest,
                                 i32* outEdgeStart, i32* outEdgeEnd) {
    GeomModelPoly mp;
    if (!geomModelPolyOpen(&mp, vertices, mesh, meshOrigin, compressed, poly)) return GEOM_FAR;
    f32 best = GEOM_FAR;
    // Starting from the last vertex makes the closing edge the first one tested.
    Vector3 prev = geomModelPolyVertex(&mp, mp.count - 1);
    i32 prevIndex = mp.count - 1;
    for (i32 k = 0; k < mp.count; ++k) {
        const Vector3 cur = geomModelPolyVertex(&mp, k);
        Vector3 c;
        const f32 d2 = geomPointSegmentDistSq(p, &prev, &cur, &c, nullptr);
        // A tie keeps the earlier edge. The edge numbers are positions in the polygon's index
        // list, not mesh vertex numbers, and the outputs stay untouched if nothing beats GEOM_FAR.
        if (d2 < best) {
            best = d2;
            if (outClosest) *outClosest = c;
            if (outEdgeStart) *outEdgeStart = prevIndex;
            if (outEdgeEnd) *outEdgeEnd = k;
        }
        prev = cur;
        prevIndex = k;
    }
    return best;
}
