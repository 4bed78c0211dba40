// Randomised shapes against each other and against polygons: every contact written is
// finite, its count within its array, and non-finite input gives no contact at all.
#include <limits>

#include "core/geom.h"
#include "core/geomtest.h"

namespace {

// The whole state is one 32-bit word that wraps on overflow, so a fixed seed replays the same
// shapes and a failing round can be run again. Drawing one more number anywhere shifts each value
// drawn after it.
struct Rng {
    u32 s;
    // Only the upper 24 bits are used, since an f32 holds any 24-bit integer exactly. For next(-3,
    // 3), a shifted value of 8388608 is half of 16777216, giving -3 + 6 * 0.5 = 0.
    f32 next(f32 lo, f32 hi) {
        s = s * 1664525u + 1013904223u;
        return lo + (hi - lo) * static_cast<f32>(s >> 8) / 16777216.0f;
    }
    // Each component is drawn on its own, so points fill a cube of half-width r and may lie
    // further than r from the origin.
    Vector3 vec(f32 r) { return gv(next(-r, r), next(-r, r), next(-r, r)); }
    Matrix4 frame() { return geomTestFrame(next(-3, 3), next(-3, 3), next(-3, 3)); }
};

bool finite3(const Vector3& v) { return std::isfinite(v.x) && std::isfinite(v.y) && std::isfinite(v.z); }

constexpr int MAXC = 8;
// A whole number this small is exact in f32, so an untouched slot can be compared with EXPECT_EQ.
// It also lies far outside the coordinates these shapes can reach.
constexpr f32 SENTINEL = 12345.0f;

struct Out {
    // Sized for the widest stride in use, 4 floats per contact, with one spare contact at the end.
    f32 pts[MAXC * 4 + 4];
    // The extra slot lets check() read depths[max] even when max is MAXC itself.
    f32 depths[MAXC + 1];
    Vector3 n;
    Vector3 p;
    f32 depth;
    // Refills the outputs before a query so that old results can't pass for new ones. The running
    // total is left alone because it spans the whole test.
    void reset() {
        for (f32& f : pts) f = SENTINEL;
        for (f32& f : depths) f = SENTINEL;
        n = p = gv(SENTINEL, SENTINEL, SENTINEL);
        depth = SENTINEL;
    }
    i32 total = 0;
    // max and stride must be the values handed to the query, or the wrong slots are examined.
    void check(i32 count, i32 max, i32 stride, const char* what) {
        total += count;
        // The two ASSERTs return from check() on a bad count, so the loop below can't index
        // outside the arrays.
        ASSERT_GE(count, 0) << what;
        ASSERT_LE(count, max) << what;
        EXPECT_EQ(depths[max], SENTINEL) << what;   // nothing past the array
        for (i32 i = 0; i < count; ++i) {
            // Only the three coordinates are examined. With stride 4, contact 2 starts at pts[8]
            // and the fourth float, pts[11], is ignored.
            for (i32 k = 0; k < 3; ++k) EXPECT_TRUE(std::isfinite(pts[i * stride + k])) << what;
            EXPECT_TRUE(std::isfinite(depths[i])) << what;
            // Touching is depth 0 and overlap is negative; the small positive allowance is for
            // rounding.
            EXPECT_LE(depths[i], 1e-4f) << what;
        }
        if (count > 0) {
            EXPECT_TRUE(finite3(n)) << what;
        }
    }
};

TEST(GeomRandom, PairsAndPolygonsNeverGiveNaNOrOverflow) {
    GeomTestMesh mesh(false);
    std::vector<i32> polys;
    Rng rng{2024};
    for (int i = 0; i < 12; ++i) {
        const Vector3 c = rng.vec(2);
        const f32 r = rng.next(0.3f, 2.0f);
        // Twelve polygons run through 3 to 8 sides twice.
        const i32 sides = 3 + i % 6;
        Matrix4 f = rng.frame();
        std::vector<i32> idx;
        for (int k = 0; k < sides; ++k) {
            // The corners are evenly spaced on a circle, which keeps the polygon convex. Stopping
            // at k = sides - 1 avoids repeating the first corner.
            const f32 a = 6.2831855f * k / sides;
            // z is subtracted when the corner is placed, because turning from +x towards -z is
            // counterclockwise seen from +y.
            const f32 x = r * std::cos(a), z = r * std::sin(a);
            // A flat polygon in the frame's x-z plane, wound about its +y.
            idx.push_back(mesh.vertex(gv(c.x + x * f.m[0] - z * f.m[8], c.y + x * f.m[1] - z * f.m[9],
                                         c.z + x * f.m[2] - z * f.m[10])));
        }
        polys.push_back(mesh.polygon(idx));
    }
    mesh.build();

    Out o;
    for (int iter = 0; iter < 3000; ++iter) {
        const Matrix4 fa = rng.frame(), fb = rng.frame();
        const Vector3 ca = rng.vec(2), cb = rng.vec(2);
        // Half extents may come close to zero, so very thin boxes are covered too.
        const Vector3 ha = gv(rng.next(0, 1), rng.next(0, 1), rng.next(0, 1));
        const Vector3 hb = gv(rng.next(0, 1), rng.next(0, 1), rng.next(0, 1));
        const f32 ra = rng.next(0, 1), rb = rng.next(0, 1);
        // The second value is the half height including the round end, so it is drawn as the
        // radius plus something and never falls below it.
        const CapsuleDims da = {ra, ra + rng.next(0, 1.5f)}, db = {rb, rb + rng.next(0, 1.5f)};
        // Capacities cycle through 1 to 8, so queries often have less room than the contacts they
        // could find.
        const i32 maxc = 1 + iter % MAXC;

        o.reset();
        o.check(geomBoxBox(&ca, &ha, &fa, &cb, &hb, &fb, o.pts, &o.n, o.depths, maxc, 3), maxc, 3, "box-box");
        o.reset();
        // The box is the first shape here and the capsule the second, the reverse of the order in
        // the function's name.
        o.check(geomCapsuleBox(&ca, &ha, &fa, &cb, &db, &fb, o.pts, &o.n, o.depths, maxc, 3), maxc, 3,
                "capsule-box");
        o.reset();
        // This query reports a single contact through o.p, o.n and o.depth, so it bypasses check()
        // and adds nothing to the total.
        if (geomCapsuleCapsule(&ca, &da, &fa, &cb, &db, &fb, &o.p, &o.n, &o.depth)) {
            EXPECT_TRUE(finite3(o.p) && finite3(o.n) && std::isfinite(o.depth));
            EXPECT_LE(o.depth, 1e-5f);
        }
        if (geomSphereBox(&ca, ra, &cb, &hb, &fb, &o.p, &o.n, &o.depth)) {
            EXPECT_TRUE(finite3(o.p) && finite3(o.n));
            // A NaN depth fails here as well, because any ordered comparison with NaN is false.
            EXPECT_LE(o.depth, 1e-5f);
        }

        const ModelPolygon* poly = mesh.poly(polys[iter % polys.size()]);
        BoxQuery bq;
        geomBoxQueryInit(&bq, &ca, &ha, &fa);
        o.reset();
        o.check(geomBoxQueryModelPoly(&bq, o.pts, o.depths, &o.n, iter & 1, maxc, 4, mesh.vertices(),
                                      mesh.mesh(), mesh.origin(), 0, poly),
                maxc, 4, "box-poly");
        CapsuleQuery cq;
        geomCapsuleQueryInit(&cq, &ca, &da, &fa);
        o.reset();
        o.check(geomCapsuleQueryModelPoly(&cq, o.pts, o.depths, &o.n, iter & 1, maxc, 3, mesh.vertices(),
                                          mesh.mesh(), mesh.origin(), 0, poly),
                maxc, 3, "capsule-poly");
        SphereSweepQuery sq;
        // Every third round sweeps by zero, which takes the static path of the sphere query.
        const Vector3 delta = (iter % 3) ? rng.vec(2) : gv(0, 0, 0);
        geomSphereSweepInit(&sq, &ca, &delta, ra);
        // A hit that forgot to write t would leave 12345 here and fail the upper bound below.
        f32 t = SENTINEL;
        if (geomSphereSweepQueryModelPoly(&sq, mesh.vertices(), mesh.mesh(), mesh.origin(), 0, mesh.polys(),
                                          poly, iter & 1, &o.p, &o.n, &o.depth, &t, 0)) {
            EXPECT_TRUE(finite3(o.p) && finite3(o.n) && std::isfinite(o.depth)) << iter;
            EXPECT_GE(t, 0.0f);
            EXPECT_LE(t, 1.0f);
        }
    }
    // Without this the test could pass with no contact ever produced. Only the four queries that
    // go through check() count towards it.
    EXPECT_GT(o.total, 3000);   // the shapes do meet
}

TEST(GeomRandom, NonFiniteInputWritesNoContact) {
    GeomTestMesh mesh;
    const i32 sq = geomTestSquare(mesh, 0.0f);
    mesh.build();
    const f32 bad[] = {std::numeric_limits<f32>::quiet_NaN(), std::numeric_limits<f32>::infinity(),
                       -std::numeric_limits<f32>::infinity()};
    const Matrix4 id = geomTestIdentity();
    // With good coordinates the paired shapes share one centre and would overlap, so a zero result
    // is due to the bad coordinate.
    const Vector3 good = gv(0, 0.2f, 0), h = gv(0.5f, 0.5f, 0.5f);
    const CapsuleDims dims = {0.5f, 1.0f};
    Out o;
    for (f32 b : bad) {
        for (int axis = 0; axis < 3; ++axis) {
            // One axis is spoiled at a time, giving 3 values times 3 axes. The indexing relies on
            // x, y and z lying next to each other.
            Vector3 c = good;
            (&c.x)[axis] = b;
            // A single reset covers the whole round, so the two sentinel checks at its end speak
            // for all the array queries above them.
            o.reset();
            EXPECT_EQ(geomBoxBox(&c, &h, &id, &good, &h, &id, o.pts, &o.n, o.depths, 8, 3), 0);
            EXPECT_EQ(geomCapsuleBox(&good, &h, &id, &c, &dims, &id, o.pts, &o.n, o.depths, 8, 3), 0);
            EXPECT_EQ(geomSphereBox(&c, 0.5f, &good, &h, &id, &o.p, &o.n, &o.depth), 0u);
            EXPECT_EQ(geomSphereSphere(&c, 0.5f, &good, 0.5f, &o.p, &o.n, &o.depth), 0u);
            EXPECT_EQ(geomCapsuleCapsule(&c, &dims, &id, &good, &dims, &id, &o.p, &o.n, &o.depth), 0u);
            BoxQuery bq;
            // Building the record from a bad centre is allowed; the refusal is expected from the
            // query that uses it.
            geomBoxQueryInit(&bq, &c, &h, &id);
            EXPECT_EQ(geomBoxQueryModelPoly(&bq, o.pts, o.depths, &o.n, 0, 8, 4, mesh.vertices(), mesh.mesh(),
                                            mesh.origin(), 0, mesh.poly(sq)), 0);
            CapsuleQuery cq;
            geomCapsuleQueryInit(&cq, &c, &dims, &id);
            EXPECT_EQ(geomCapsuleQueryModelPoly(&cq, o.pts, o.depths, &o.n, 0, 8, 3, mesh.vertices(),
                                                mesh.mesh(), mesh.origin(), 0, mesh.poly(sq)), 0);
            SphereSweepQuery ss;
            const Vector3 d = gv(0, -1, 0);
            geomSphereSweepInit(&ss, &c, &d, 0.5f);
            f32 t;
            EXPECT_EQ(geomSphereSweepQueryModelPoly(&ss, mesh.vertices(), mesh.mesh(), mesh.origin(), 0,
                                                    mesh.polys(), mesh.poly(sq), 0, &o.p, &o.n, &o.depth, &t, 0),
                      0u);
            RayQuery r;
            geomRayQueryInit(&r, &c, &d, 10);
            EXPECT_EQ(geomRayQueryModelPoly(&r, mesh.vertices(), mesh.mesh(), mesh.origin(), 0, mesh.poly(sq), 0,
                                            &o.p, &o.n), 0u);
            // A zero count alone would not show that the arrays were left untouched.
            EXPECT_EQ(o.depths[0], SENTINEL);
            EXPECT_EQ(o.pts[0], SENTINEL);
        }
    }
}

}  // namespace
