// The hot collision queries: box against box, a swept sphere against a model polygon, a
// ray against a compressed mesh and a box query over a 2,000-item k-d tree. Each reports
// the heap allocations made while it ran ("allocs"), which must be 0.
#include <benchmark/benchmark.h>

#include <vector>

#include "bench/alloc_count.h"
#include "core/geommesh.h"
#include "core/kdtree.h"
#include "core/mem.h"

namespace {

// Runs the loop body and fails the benchmark when it allocated.
template <class F> void geomBenchLoop(benchmark::State& state, F body) {
    // The counter itself must see an allocation, or its 0 would prove nothing.
    const std::uint64_t probe = benchAllocCount();
    int* p = new int(1);
    benchmark::DoNotOptimize(p);
    delete p;
    if (benchAllocCount() == probe) {
        state.SkipWithError("the allocation counter counts nothing");
        return;
    }
    const std::uint64_t before = benchAllocCount();
    for (auto _ : state) body();
    const std::uint64_t allocs = benchAllocCount() - before;
    state.counters["allocs"] = static_cast<double>(allocs);
    if (allocs != 0) state.SkipWithError("the query allocated");
}

void BM_GeomBoxBox(benchmark::State& state) {
    const Matrix4 fa = geomTestFrame(0.1f, 0.2f, 0.3f), fb = geomTestFrame(0.5f, -0.4f, 0.2f);
    const Vector3 a = gv(0, 0, 0), b = gv(0.8f, 0.3f, 0.1f), h = gv(0.5f, 0.5f, 0.5f);
    f32 pts[8 * 3], depths[8];
    Vector3 n;
    geomBenchLoop(state, [&] {
        benchmark::DoNotOptimize(geomBoxBox(&a, &h, &fa, &b, &h, &fb, pts, &n, depths, 8, 3));
        benchmark::ClobberMemory();
    });
}
BENCHMARK(BM_GeomBoxBox);

// A hexagon of the mesh, with a sphere sliding onto it: the face, then an edge.
void BM_GeomSphereSweepModelPoly(benchmark::State& state) {
    static GeomTestMesh mesh;
    static i32 poly = -1;
    if (poly < 0) {
        std::vector<i32> idx;
        for (int k = 0; k < 6; ++k) {
            const f32 a = -6.2831855f * k / 6;
            idx.push_back(mesh.vertex(gv(std::cos(a), 0, std::sin(a))));
        }
        poly = mesh.polygon(idx);
        mesh.build();
    }
    const Vector3 starts[2] = {gv(0.1f, 1, 0.2f), gv(1.3f, 0.8f, 0)};
    const Vector3 delta = gv(0, -2, 0);
    SphereSweepQuery q[2];
    for (int i = 0; i < 2; ++i) geomSphereSweepInit(&q[i], &starts[i], &delta, 0.5f);
    Vector3 p, n;
    f32 depth, t;
    int i = 0;
    geomBenchLoop(state, [&] {
        benchmark::DoNotOptimize(geomSphereSweepQueryModelPoly(&q[i & 1], mesh.vertices(), mesh.mesh(),
                                                               mesh.origin(), 0, mesh.polys(), mesh.poly(poly),
                                                               1, &p, &n, &depth, &t, 0));
        ++i;
    });
}
BENCHMARK(BM_GeomSphereSweepModelPoly);

// A ray down onto a compressed grid of 8 x 8 quads over shared vertices, tested against
// every polygon.
void BM_GeomRayCompressedMesh(benchmark::State& state) {
    static GeomTestMesh mesh(true, gv(-8, 0, -8));
    static std::vector<i32> polys;
    if (polys.empty()) {
        i32 v[9][9];
        for (int z = 0; z < 9; ++z)
            for (int x = 0; x < 9; ++x) v[z][x] = mesh.vertex(gv(-8.0f + 2 * x, 0.1f * ((x * z) % 3), -8.0f + 2 * z));
        for (int z = 0; z < 8; ++z)
            for (int x = 0; x < 8; ++x) {
                const Vector3 up = gv(0, 1, 0);
                polys.push_back(mesh.polygon({v[z][x], v[z + 1][x], v[z + 1][x + 1], v[z][x + 1]}, &up));
            }
        mesh.build();
    }
    const Vector3 o = gv(0.3f, 5, -0.2f), d = gv(0.01f, -1, 0.02f);
    Vector3 p, n;
    geomBenchLoop(state, [&] {
        RayQuery r;
        geomRayQueryInit(&r, &o, &d, 100);
        u32 hits = 0;
        for (i32 k : polys)
            hits += geomRayQueryModelPoly(&r, mesh.vertices(), mesh.mesh(), mesh.origin(), 1, mesh.poly(k), 1,
                                          &p, &n);
        benchmark::DoNotOptimize(hits);
    });
    state.SetItemsProcessed(state.iterations() * static_cast<i64>(polys.size()));
}
BENCHMARK(BM_GeomRayCompressedMesh);

void* geomBenchAlloc(u32 bytes) { return memAlloc(bytes, MEM_LEVEL); }

i32 geomBenchCount(const Vector3*, const Vector3*, void* arg, i32 count, const u16*) {
    *static_cast<i32*>(arg) += count;
    return 0;
}

void BM_KdTreeQueryBox(benchmark::State& state) {
    static KdTree tree;
    static bool built = false;
    if (!built) {
        memInit(memGameBuffer(), MEM_BUFFER_SIZE);
        memReset();
        std::vector<KdTreeItem> items;
        u32 s = 7;
        auto rnd = [&]() {
            s = s * 1664525u + 1013904223u;
            return static_cast<f32>(s >> 8) / 16777216.0f;
        };
        for (u32 i = 0; i < 2000; ++i) {
            const f32 x = rnd() * 200, y = rnd() * 20, z = rnd() * 200;
            items.push_back(KdTreeItem{i, {x, y, z}, {x + 1 + rnd() * 4, y + 1 + rnd() * 2, z + 1 + rnd() * 4}});
        }
        const KdTreeParams params = {6, 6};
        built = kdtreeBuild(&tree, &params, items.data(), 2000, geomBenchAlloc) == 1;
    }
    if (!built) {
        state.SkipWithError("tree not built");
        return;
    }
    const Vector3 mn = {90, 5, 90}, mx = {110, 8, 115};
    geomBenchLoop(state, [&] {
        i32 n = 0;
        kdtreeQueryBox(&tree, &mn, &mx, geomBenchCount, &n);
        benchmark::DoNotOptimize(n);
    });
}
BENCHMARK(BM_KdTreeQueryBox);

}  // namespace
