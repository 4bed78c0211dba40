// The power visuals' update over a crowd of 54 characters with six marked characters, a live hit
// marker and a blast ring going out among them (the ring's knock-downs used up, so every frame
// staggers whoever it crosses): it should cost under 0.3% of BM_FrameSampleLevel, with no heap
// allocation. The ring goes out as in the game, from the blaster to its reach in one second, and
// a new one starts when it has gone; "ring hits" is the mean number of characters it crosses a
// frame. BM_FxPsiHitMarkerDraw draws one marker's shell (64 strips of 64 vertices) on the
// null device, whose draws record what they drew.
#include "bench/alloc_count.h"
#include "bench/bench_device.h"
#include "bench/chr_bench_level.h"

#include "bg/bg.h"
#include "camera/camera.h"
#include "character/chr.h"
#include "character/chrrecord.h"
#include "core/time.h"
#include "fx/psifx.h"
#include "fx/psihitmarker.h"
#include "fx/psistatus.h"
#include "platform/win32_dl.h"
#include "props/prop.h"
#include "world/pad.h"

#include <benchmark/benchmark.h>

#include <cmath>

namespace {

PadRecord s_pads[CHR_RECORDS];
PropRecord* s_crowd[CHR_RECORDS];
CameraRecord s_camera;

void crowd() {
    bgLevelEnd();  // a level loaded by an earlier benchmark goes with the memory reset
    benchChrDefinitionLevel(true);
    benchChrPads(s_pads, 1.5f);
    chrAllocRecords();
    for (i32 slot = 0; slot < CHR_RECORDS; ++slot)
        s_crowd[slot] = chrSpawn(0, 0, slot, 0, 0, 0, 0, 1000 + slot, 1, slot, 0);
    psifxLevelReset();
    currentCamera = &s_camera;
    gameTicks = 1;
    gameTicksF = 1.0f;
}

void crowdEnd() {
    currentCamera = nullptr;
    g_pads = {};
    g_gameState = 0;
}

// The characters a ring going out from the blast's origin crosses, per frame of its second.
double ringHitsPerFrame(const PsiFxStatus* blast) {
    if (!blast) return 0.0;
    i32 hits = 0, frames = 0;
    for (f32 level = 1.0f / 60.0f; level * 10.0f <= 10.0f; level += 1.0f / 60.0f, ++frames) {
        const f32 r = 10.0f * level;
        for (PropRecord* o : s_crowd) {
            if (!o || o == s_crowd[30]) continue;
            const f32 dx = o->position[0] - blast->origin.x, dy = o->position[1] - blast->origin.y,
                      dz = o->position[2] - blast->origin.z;
            const f32 sq = dx * dx + dy * dy + dz * dz;
            if (std::fabs(dy) < 3.0f && std::fabs(sq - r * r) < 9.0f) ++hits;
        }
    }
    return frames ? static_cast<double>(hits) / frames : 0.0;
}

void BM_FxPsiUpdate(benchmark::State& state) {
    crowd();
    for (i32 i = 0; i < FX_PSI_MARKS; ++i)
        if (s_crowd[10 + i]) fxPsiMarkChr(s_crowd[10 + i]->handle, 0);
    PropRecord* hit = s_crowd[20];
    PsiFxStatus* blast = s_crowd[30] ? fxPsiStatusOfProp(s_crowd[30]) : nullptr;
    for (i32 slot = 2; slot < 12; ++slot)  // charms and healings ramping
        if (s_crowd[slot]) fxPsiStatusBegin(fxPsiStatusOfProp(s_crowd[slot]), slot % 2 ? 2 : 3);
    const auto allocs = benchAllocCount();
    for (auto _ : state) {
        ++stepTotal;
        for (i32 i = 0; i < FX_PSI_MARKS; ++i)
            if (s_crowd[10 + i]) fxPsiMarkChr(s_crowd[10 + i]->handle, 0);
        if (hit && fxPsiHitMarkerCount == 0) {
            const Vector3 at = {hit->position[0] + 0.3f, hit->position[1] + 1.0f, hit->position[2]};
            fxPsiSetHitPoint(hit, &at, nullptr);
        }
        if (blast && blast->stage == 0) {
            blast->kind = 9, blast->stage = 8, blast->level = 0.0f, blast->knockdowns = 2;
            blast->origin = {s_crowd[30]->position[0], s_crowd[30]->position[1], s_crowd[30]->position[2]};
        }
        fxPsiUpdate();
        benchmark::ClobberMemory();
    }
    state.counters["heap allocs"] = static_cast<double>(benchAllocCount() - allocs);
    state.counters["ring hits"] = ringHitsPerFrame(blast);
    crowdEnd();
}
BENCHMARK(BM_FxPsiUpdate)->Unit(benchmark::kMicrosecond);

void BM_FxPsiHitMarkerDraw(benchmark::State& state) {
    if (!benchDevice()) {
        state.SkipWithError("no null device");
        return;
    }
    crowd();
    PropRecord* hit = s_crowd[20];
    const Vector3 at = {hit->position[0] + 0.3f, hit->position[1] + 1.0f, hit->position[2]};
    const auto allocs = benchAllocCount();
    for (auto _ : state) {
        fxPsiSetHitPoint(hit, &at, nullptr);
        dlBeginScene();
        fxPsiHitMarkerDraw();
        dlEndScene();
        benchmark::ClobberMemory();
    }
    state.counters["heap allocs"] = static_cast<double>(benchAllocCount() - allocs);
    crowdEnd();
}
BENCHMARK(BM_FxPsiHitMarkerDraw)->Unit(benchmark::kMicrosecond);

}  // namespace
