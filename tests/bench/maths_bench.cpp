// Matrix and quaternion operations are straight-line float code on caller
// storage: these measure the hot ones per call (bones, cameras and effects call
// them many times a frame).
#include <benchmark/benchmark.h>

#include "core/maths.h"

namespace {

// Times single matrix and quaternion calls on sample transforms that share one translation and
// differ in their angles, which are a, a / 2 and a / 4. Inputs are built before each timed loop,
// and DoNotOptimize keeps the results from being discarded.
Matrix4 sampleMatrix(f32 a) {
    Matrix4 m;
    mtxTranslationEuler(&m, 1.0f, 2.0f, 3.0f, a, a * 0.5f, a * 0.25f);
    return m;
}

void BM_MtxMul(benchmark::State& state) {
    Matrix4 a = sampleMatrix(0.3f), b = sampleMatrix(1.1f), d;
    for (auto _ : state) {
        mtxMul(&d, &a, &b);
        benchmark::DoNotOptimize(d);
        benchmark::ClobberMemory();
    }
}
BENCHMARK(BM_MtxMul);

void BM_MtxPreMul(benchmark::State& state) {
    Matrix4 a = sampleMatrix(0.3f), m = sampleMatrix(1.1f);
    for (auto _ : state) {
        // There is no separate output: m takes the product, so each pass starts from the previous
        // one's result.
        mtxPreMul(&m, &a);
        benchmark::DoNotOptimize(m);
        benchmark::ClobberMemory();
    }
}
BENCHMARK(BM_MtxPreMul);

void BM_MtxTransformPoint(benchmark::State& state) {
    Matrix4 m = sampleMatrix(0.7f);
    Vector3 p = {1.0f, 2.0f, 3.0f};
    for (auto _ : state) {
        // The point is transformed in place, so it moves on with each pass.
        mtxTransformPoint(&m, &p);
        benchmark::DoNotOptimize(p);
    }
}
BENCHMARK(BM_MtxTransformPoint);

void BM_MtxInverseAffine(benchmark::State& state) {
    Matrix4 m = sampleMatrix(0.9f), inv;
    for (auto _ : state) {
        benchmark::DoNotOptimize(mtxInverseAffine(&inv, &m));
        benchmark::ClobberMemory();
    }
}
BENCHMARK(BM_MtxInverseAffine);

void BM_MtxRotationEuler(benchmark::State& state) {
    Matrix4 m;
    f32 a = 0.1f;
    for (auto _ : state) {
        mtxRotationEuler(&m, a, a, a);
        benchmark::DoNotOptimize(m);
        // The angle changes on each pass, so the sines and cosines are not asked for one fixed
        // value.
        a += 0.001f;
    }
}
BENCHMARK(BM_MtxRotationEuler);

void BM_QuatSlerpToMtx(benchmark::State& state) {
    Quaternion a, b, q;
    Matrix4 ma = sampleMatrix(0.2f), mb = sampleMatrix(2.0f), out;
    // Both quaternions are extracted once, outside the loop, so only the slerp and the conversion
    // back are timed.
    mtxToQuat(&a, &ma);
    mtxToQuat(&b, &mb);
    f32 t = 0.25f;
    for (auto _ : state) {
        quatSlerp(&a, &b, t, &q);
        quatToMtx(&out, &q);
        benchmark::DoNotOptimize(out);
        // Steps t by 0.01 and wraps to 0.1 once it passes 0.9, which keeps it strictly between the
        // two ends.
        t = t > 0.9f ? 0.1f : t + 0.01f;
    }
}
BENCHMARK(BM_QuatSlerpToMtx);

void BM_MtxBlend(benchmark::State& state) {
    Matrix4 a = sampleMatrix(0.2f), b = sampleMatrix(2.0f), out;
    for (auto _ : state) {
        mtxBlend(&a, &b, &out, 0.4f);
        benchmark::DoNotOptimize(out);
    }
}
BENCHMARK(BM_MtxBlend);

}  // namespace
