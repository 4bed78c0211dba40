// Guns of the other characters: the readiness of 50 armed characters (one frame of the AI's
// fire checks), and the pellets of offscreen shots through the target's box test. Each
// reports the heap allocations made while it ran (0). Compare with BM_FrameSampleLevel: the
// two together are to stay under 1% of a frame.
#include "bench/alloc_count.h"

#include "character/chrrecord.h"
#include "core/gamesetup.h"
#include "core/time.h"
#include "enemy/aigun.h"
#include "props/prop.h"
#include "weapon/gun.h"

#include <benchmark/benchmark.h>

#include <cstring>

namespace {

constexpr i32 ARMED = 50;

ChrRecord s_chrs[ARMED + 1];
PropRecord s_props[ARMED + 1];

// Character i holds weapon (i % 22) + 1 with a part-spent magazine; the last record is the
// target of every shot, 10 units ahead.
void armAll() {
    for (i32 i = 0; i <= ARMED; ++i) {
        ChrRecord& c = s_chrs[i];
        PropRecord& p = s_props[i];
        std::memset(&c, 0, sizeof c);
        std::memset(&p, 0, sizeof p);
        p.type = PROP_TYPE_CHR;
        p.ext = &c;
        p.room = 1;
        p.position[0] = static_cast<f32>(i % 10);
        p.position[1] = 0.0f;
        p.position[2] = i == ARMED ? 20.0f : static_cast<f32>(i / 10);
        p.halfExtents[0] = p.halfExtents[2] = 0.4f;
        p.halfExtents[1] = 0.9f;
        c.obj = &p;
        c.slot = 4 + i;
        gunChrHandReset(&c.handA);
        gunChrHandReset(&c.handB);
        const i32 w = i % 22 + 1;
        c.weapon = c.weapon2 = w;
        c.handB.gun = heldWeaponGun(w, 1);
        if (const GunDef* g = gunDef(c.handB.gun)) {
            if (g->ammoType > 0) c.handB.loaded[g->ammoType] = g->magazine > 1 ? g->magazine / 2 : 1;
            if (g->ammoType > 0) c.ammo[g->ammoType] = 20;
        }
        c.handB.ticksSinceShot = 15 * i;
        c.target = &s_props[ARMED];
        c.targetKind = 1;
        std::memcpy(c.targetPos, s_props[ARMED].position, sizeof c.targetPos);
    }
    std::memcpy(s_props[ARMED].prevPosition, s_props[ARMED].position, sizeof s_props[ARMED].position);
}

void BM_GunEnemyFireOptions(benchmark::State& state) {
    armAll();
    g_gameSetupCurrent.gameMode = 2;
    GunFireOptions out;
    const u64 allocs = benchAllocCount();
    for (auto _ : state) {
        for (i32 i = 0; i < ARMED; ++i) {
            gunEnemyFireOptions(1, &s_chrs[i], &out);
            benchmark::DoNotOptimize(out);
        }
    }
    state.counters["allocs"] = static_cast<double>(benchAllocCount() - allocs);
}
BENCHMARK(BM_GunEnemyFireOptions)->Unit(benchmark::kMicrosecond);

// A shotgun shooter and its target out of every view: each iteration rolls four pellets with
// the accuracy model and tests each against the target's box.
void BM_GunEnemyShotSpreadOffscreen(benchmark::State& state) {
    armAll();
    ChrRecord& c = s_chrs[8];  // weapon 9, the shotgun
    const AiGunAimForTests aim = {1, 0.0f, 0.8f, 0, 5};
    aiGunSetAimForTests(&aim);
    gameTicks = 1;
    gameTicksF = 1.0f;
    const u64 allocs = benchAllocCount();
    for (auto _ : state) gunEnemyShotSpread(c.obj.get(), &c.handB, 0, 4, 1);
    state.counters["allocs"] = static_cast<double>(benchAllocCount() - allocs);
    aiGunSetAimForTests(nullptr);
}
BENCHMARK(BM_GunEnemyShotSpreadOffscreen)->Unit(benchmark::kNanosecond);

}  // namespace
