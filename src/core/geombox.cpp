// Oriented box against oriented box: fifteen separating axes, then the closest points of
// two edges or the incident face clipped to the reference face.
#include <cmath>
#include <cstring>

#include "core/geomint.h"
#include "core/mathutil.h"

using namespace geomv;

// Finds whether two oriented boxes overlap and, if so, gives one edge contact or up to eight face
// contacts. geomBoxBox projects both boxes on fifteen axes, returns at the first gap and otherwise
// keeps an axis of least overlap, whose code picks the path. An edge pair yields the midpoint
// between two lines. For a face pair, geomClipQuadToRect trims the incident face in the reference
// face's 2D frame, and the result is lifted back to 3D and filtered by depth. geomCullContacts
// runs only when more points survive than the caller has room for.
i32 geomClipQuadToRect(const f32 h[2], const f32 quad[8], f32 ret[16]) {
    f32 buffer[16];
    const f32* q = quad;
    f32* r = ret;
    i32 nq = 4, nr = 0;
    for (i32 dir = 0; dir < 2; ++dir) {
        for (i32 sign = -1; sign <= 1; sign += 2) {
            const f32* pq = q;
            f32* pr = r;
            nr = 0;
            for (i32 i = nq; i > 0; --i) {
                // Strict, so a point exactly on the border is not kept itself; if a neighbour is
                // inside, the crossing below puts it back.
                const bool in = sign * pq[dir] < h[dir];
                if (in) {
                    pr[0] = pq[0];
                    pr[1] = pq[1];
                    pr += 2;
                    if (++nr == 8) { q = r; goto done; }
                }
                const f32* nextq = i > 1 ? pq + 2 : q;
                // The ends lie on different sides here, so their dir coordinates differ and the
                // division is never by zero. With h = 1, going from (0.5, 0) to (2, 3) in x gives
                // y = 3 / 1.5 * 0.5 = 1.
                if (in != (sign * nextq[dir] < h[dir])) {
                    pr[1 - dir] = pq[1 - dir] + (nextq[1 - dir] - pq[1 - dir]) /
                                                    (nextq[dir] - pq[dir]) * (sign * h[dir] - pq[dir]);
                    pr[dir] = sign * h[dir];
                    pr += 2;
                    if (++nr == 8) { q = r; goto done; }
                }
                pq += 2;
            }
            q = r;
            // Source and target swap after each pass; quad is only read, in the first one.
            r = q == ret ? buffer : ret;
            nq = nr;
        }
    }
done:
    if (q != ret) std::memcpy(ret, q, static_cast<size_t>(nr) * 2 * sizeof(f32));
    return nr;
}

// Takes the point nearest to each of m evenly spaced directions around the centroid, starting from
// the direction of i0. The points must run in order around their polygon for the area sums to
// hold. out receives min(m, n) distinct indices, and nothing when n or m is below 1.
void geomCullContacts(i32 n, const f32* p, i32 m, i32 i0, i32* out) {
    constexpr i32 MAX_POINTS = 16;
    if (n > MAX_POINTS) n = MAX_POINTS;
    if (n < 1 || m < 1) return;
    if (i0 < 0 || i0 >= n) i0 = 0;
    if (m > n) m = n;
    f32 cx, cy;
    if (n == 1) {
        cx = p[0];
        cy = p[1];
    } else if (n == 2) {
        cx = 0.5f * (p[0] + p[2]);
        cy = 0.5f * (p[1] + p[3]);
    } else {
        f32 A = 0.0f, sx = 0.0f, sy = 0.0f;
        for (i32 i = 0; i < n - 1; ++i) {
            const f32 q = p[i * 2] * p[i * 2 + 3] - p[i * 2 + 2] * p[i * 2 + 1];
            A += q;
            sx += q * (p[i * 2] + p[i * 2 + 2]);
            sy += q * (p[i * 2 + 1] + p[i * 2 + 3]);
        }
        const f32 q = p[n * 2 - 2] * p[1] - p[0] * p[n * 2 - 1];
        // A + q is twice the signed area, so 3 * (A + q) is the usual six areas; the sign cancels,
        // and either winding works.
        const f32 a = 1.0f / (3.0f * (A + q));
        cx = a * (sx + q * (p[n * 2 - 2] + p[0]));
        cy = a * (sy + q * (p[n * 2 - 1] + p[1]));
        if (!finite(cx) || !finite(cy)) {
            // Collinear points enclose no area: their mean stands for the centroid.
            cx = cy = 0.0f;
            for (i32 i = 0; i < n; ++i) {
                cx += p[i * 2];
                cy += p[i * 2 + 1];
            }
            cx /= static_cast<f32>(n);
            cy /= static_cast<f32>(n);
        }
    }
    f32 angle[MAX_POINTS];
    bool avail[MAX_POINTS];
    for (i32 i = 0; i < n; ++i) {
        angle[i] = std::atan2(p[i * 2 + 1] - cy, p[i * 2] - cx);
        avail[i] = true;
    }
    avail[i0] = false;
    out[0] = i0;
    for (i32 j = 1; j < m; ++j) {
        f32 target = static_cast<f32>(j) * (MATH_TWO_PI / static_cast<f32>(m)) + angle[i0];
        // The sum is at most just under 3 pi, so one turn back suffices: m = 4, j = 1 from angle
        // 3.0 gives 4.57, which becomes -1.71.
        if (target > MATH_PI) target -= MATH_TWO_PI;
        f32 best = 1e9f;
        i32 pick = -1;
        for (i32 i = 0; i < n; ++i) {
            if (!avail[i]) continue;
            if (pick < 0) pick = i;   // a NaN angle still yields a valid index
            f32 diff = std::fabs(angle[i] - target);
            // Goes the short way round: angles 3.0 and -3.0 are 0.28 apart, not 6.
            if (diff > MATH_PI) diff = MATH_TWO_PI - diff;
            if (diff < best) {
                best = diff;
                pick = i;
            }
        }
        avail[pick] = false;
        out[j] = pick;
    }
}

i32 geomBoxBox(const Vector3* pA, const Vector3* halfA, const Matrix4* frameA, const Vector3* pB,
               const Vector3* halfB, const Matrix4* frameB, f32* outPoints, Vector3* outNormal,
               f32* outDepths, i32 maxContacts, i32 pointStride) {
    const Vector3 U[3] = {row(frameA, 0), row(frameA, 1), row(frameA, 2)};
    const Vector3 V[3] = {row(frameB, 0), row(frameB, 1), row(frameB, 2)};
    const f32 a[3] = {halfA->x, halfA->y, halfA->z};
    const f32 b[3] = {halfB->x, halfB->y, halfB->z};
    const Vector3 p = sub(*pB, *pA);
    const f32 pp[3] = {dot(p, U[0]), dot(p, U[1]), dot(p, U[2])};
    f32 R[3][3], Q[3][3];
    for (i32 i = 0; i < 3; ++i)
        for (i32 j = 0; j < 3; ++j) {
            R[i][j] = dot(U[i], V[j]);
            Q[i][j] = std::fabs(R[i][j]);
        }

    // The separation on the best axis so far: zero or negative, and the largest value wins because
    // it is the least overlap.
    f32 s = -GEOM_FAR;
    // 1 to 3 is a face of A, 4 to 6 a face of B, 7 + 3 * i + j the edge pair U[i], V[j]; 0 means
    // no axis was accepted.
    i32 code = 0;
    bool invert = false;
    Vector3 normal = {0.0f, 0.0f, 0.0f};   // world row for faces, A's frame for edges
    for (i32 i = 0; i < 3; ++i) {
        const f32 e1 = pp[i];
        const f32 s2 = std::fabs(e1) - (a[i] + b[0] * Q[i][0] + b[1] * Q[i][1] + b[2] * Q[i][2]);
        if (s2 > 0.0f) return 0;
        if (s2 > s) { s = s2; normal = U[i]; invert = e1 < 0.0f; code = 1 + i; }
    }
    for (i32 j = 0; j < 3; ++j) {
        const f32 e1 = dot(p, V[j]);
        const f32 s2 = std::fabs(e1) - (a[0] * Q[0][j] + a[1] * Q[1][j] + a[2] * Q[2][j] + b[j]);
        if (s2 > 0.0f) return 0;
        if (s2 > s) { s = s2; normal = V[j]; invert = e1 < 0.0f; code = 4 + j; }
    }
    for (i32 i = 0; i < 3; ++i) {
        const i32 k = (i + 1) % 3, l = (i + 2) % 3;
        for (i32 j = 0; j < 3; ++j) {
            const i32 m = (j + 1) % 3, o = (j + 2) % 3;
            // The axis is U[i] x V[j] in A's frame. It is perpendicular to both edges, so a[i] and
            // b[j] add nothing to the reach in e2.
            const f32 e1 = pp[l] * R[k][j] - pp[k] * R[l][j];
            const f32 e2 = a[k] * Q[l][j] + a[l] * Q[k][j] + b[m] * Q[i][o] + b[o] * Q[i][m];
            const f32 s2 = std::fabs(e1) - e2;
            if (s2 > 0.0f) return 0;
            Vector3 n;
            at(n, i) = 0.0f;
            at(n, k) = -R[l][j];
            at(n, l) = R[k][j];
            const f32 L2 = lenSq(n);
            // Parallel edges have a zero cross product and give no axis to normalise.
            if (L2 > 0.0f) {
                const f32 len = mathSqrtSafe(L2);
                // s2 is not positive, so the factor handicaps edges: against a face at -1.00, an
                // edge at -0.97 counts as -1.02 and loses, while one at -0.95 wins. The stored s
                // is without the factor.
                if (1.05f * s2 / len > s) {
                    s = s2 / len;
                    normal = scale(n, 1.0f / len);
                    invert = e1 < 0.0f;
                    code = 7 + 3 * i + j;
                }
            }
        }
    }
    if (!code) return 0;
    if (code > 6) mtxRotateVector(frameA, &normal);
    if (invert) normal = neg(normal);
    if (!finite(normal) || !finite(s)) return 0;
    *outNormal = normal;
    // Normal and first depth are written before the contact points are known, so they mean
    // something only when the return value is not 0.
    outDepths[0] = s;

    if (code > 6) {
        Vector3 pa = *pA, pb = *pB;
        // Picks A's corner farthest along the normal and B's farthest against it; the touching
        // edges run through these corners.
        for (i32 j = 0; j < 3; ++j) pa = madd(pa, U[j], dot(normal, U[j]) > 0.0f ? a[j] : -a[j]);
        for (i32 j = 0; j < 3; ++j) pb = madd(pb, V[j], dot(normal, V[j]) > 0.0f ? -b[j] : b[j]);
        const Vector3& ua = U[(code - 7) / 3];
        const Vector3& ub = V[(code - 7) % 3];
        f32 alpha, beta;
        geomLineClosestApproach(&pa, &ua, &pb, &ub, &alpha, &beta);
        const Vector3 c = scale(add(madd(pa, ua, alpha), madd(pb, ub, beta)), 0.5f);
        if (!finite(c)) return 0;
        put(outPoints, c);
        return 1;
    }

    // Face contact: the reference face's box against the other's incident face.
    const Vector3 *Ra, *Rb;
    const f32 *Sa, *Sb;
    Vector3 pr, pi, nRef;
    if (code <= 3) {
        Ra = U; Rb = V; Sa = a; Sb = b; pr = *pA; pi = *pB; nRef = normal;
    } else {
        // nRef has to point out of the reference box towards the other one, hence the flip when B
        // is the reference.
        Ra = V; Rb = U; Sa = b; Sb = a; pr = *pB; pi = *pA; nRef = neg(normal);
    }
    const i32 codeN = code <= 3 ? code - 1 : code - 4;
    const i32 code1 = codeN == 0 ? 1 : 0, code2 = codeN == 2 ? 1 : 2;
    const f32 nr[3] = {dot(nRef, Rb[0]), dot(nRef, Rb[1]), dot(nRef, Rb[2])};
    const f32 anr[3] = {std::fabs(nr[0]), std::fabs(nr[1]), std::fabs(nr[2])};
    i32 lanr, a1, a2;
    if (anr[1] > anr[0]) {
        if (anr[1] > anr[2]) { lanr = 1; a1 = 0; a2 = 2; }
        else { lanr = 2; a1 = 0; a2 = 1; }
    } else {
        if (anr[0] > anr[2]) { lanr = 0; a1 = 1; a2 = 2; }
        else { lanr = 2; a1 = 0; a2 = 1; }
    }
    const Vector3 base = sub(pi, pr);
    // The incident face is the one most opposed to nRef; f is its centre relative to the reference
    // box's centre.
    const Vector3 f = nr[lanr] >= 0.0f ? madd(base, Rb[lanr], -Sb[lanr]) : madd(base, Rb[lanr], Sb[lanr]);
    const f32 c1 = dot(f, Ra[code1]), c2 = dot(f, Ra[code2]);
    const f32 m11 = dot(Ra[code1], Rb[a1]), m12 = dot(Ra[code1], Rb[a2]);
    const f32 m21 = dot(Ra[code2], Rb[a1]), m22 = dot(Ra[code2], Rb[a2]);
    const f32 k1 = m11 * Sb[a1], k2 = m21 * Sb[a1], k3 = m12 * Sb[a2], k4 = m22 * Sb[a2];
    const f32 quad[8] = {c1 - k1 - k3, c2 - k2 - k4, c1 - k1 + k3, c2 - k2 + k4,
                         c1 + k1 + k3, c2 + k2 + k4, c1 + k1 - k3, c2 + k2 - k4};
    const f32 rect[2] = {Sa[code1], Sa[code2]};
    f32 ret[16];
    const i32 nClip = geomClipQuadToRect(rect, quad, ret);
    if (nClip < 1) return 0;

    // For orthonormal frames |D| equals anr[lanr], the largest component of a unit vector, so it
    // is at least about 0.577 and safe to divide by.
    const f32 D = m11 * m22 - m12 * m21;
    Vector3 point[8];
    f32 dep[8];
    i32 K = 0;
    for (i32 j = 0; j < nClip; ++j) {
        const f32 x = ret[j * 2] - c1, y = ret[j * 2 + 1] - c2;
        const f32 kk1 = (m22 * x - m12 * y) / D;
        const f32 kk2 = (-m21 * x + m11 * y) / D;
        const Vector3 pt = madd(madd(f, Rb[a1], kk1), Rb[a2], kk2);
        // Depth below the reference face. Unit boxes (half 1) 1.5 apart along x have the incident
        // face at 0.5, so d = 1 - 0.5 = 0.5, reported as -0.5.
        const f32 d = Sa[codeN] - dot(nRef, pt);
        if (d >= 0.0f && finite(pt)) {
            point[K] = pt;
            dep[K] = d;
            // Packs the 2D points in step with point and dep, so the indices from geomCullContacts
            // fit all three; K never passes j, so no unread entry is lost.
            ret[K * 2] = ret[j * 2];
            ret[K * 2 + 1] = ret[j * 2 + 1];
            ++K;
        }
    }
    if (K < 1) return 0;
    i32 M = maxContacts < K ? maxContacts : K;
    // At least one contact is written even if maxContacts is 0 or less, so the outputs need room
    // for one.
    if (M < 1) M = 1;
    if (K <= M) {
        for (i32 j = 0; j < K; ++j) {
            put(outPoints + j * pointStride, add(point[j], pr));
            outDepths[j] = -dep[j];
        }
        return K;
    }
    // The deepest point seeds the culling, so it is never dropped and comes out as contact 0.
    i32 i1 = 0;
    for (i32 j = 1; j < K; ++j)
        if (dep[j] > dep[i1]) i1 = j;
    i32 chosen[8];
    geomCullContacts(K, ret, M, i1, chosen);
    for (i32 j = 0; j < M; ++j) {
        put(outPoints + j * pointStride, add(point[chosen[j]], pr));
        outDepths[j] = -dep[chosen[j]];
    }
    return M;
}
