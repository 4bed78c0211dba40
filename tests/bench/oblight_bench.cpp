// Instance lighting of 200 objects in a row of ten rooms with 300 static emitter lights (in the
// light tree) and 50 dynamic ones: every object lit afresh against every object reusing its
// stored lights, as still objects do from their second frame on.
#include "bench/bench_memory.h"
#include "bg/bg.h"
#include "bg/bgrowlevel.h"
#include "bg/bglight.h"
#include "core/mem.h"
#include "core/rand.h"
#include "core/time.h"
#include "datakit/bglevel.h"
#include "game/game.h"
#include "model/obemitter.h"
#include "model/obinstance.h"
#include "model/oblight.h"
#include "props/prop.h"

#include <benchmark/benchmark.h>
#include <cstring>

namespace {

// Compares two costs of obSetupLighting on an identical scene. Set-up builds the row of rooms,
// adds the static lights, builds the light tree, adds the dynamic lights and lights each object
// once. Each timed frame then lights all objects again, and the two benchmarks differ only in
// whether last frame's view mask is carried over. Lights, owners and objects live in file-level
// arrays, so the pointers linking them stay valid throughout.
constexpr i32 ROOMS = 10;
constexpr i32 OBJECTS = 200;
constexpr i32 STATIC_LIGHTS = 300;
constexpr i32 DYNAMIC_LIGHTS = 50;
constexpr u32 LIVE = 1u << 20;

// Rooms of the row are counted from 1, so index 0 is an extra slot that no light here uses as its
// owner.
PropRecord s_owners[ROOMS + 1];
ModelInstance s_ownerInstances[ROOMS + 1];
ModelEmitter s_emitters[STATIC_LIGHTS + DYNAMIC_LIGHTS];
PropRecord s_objects[OBJECTS];
ModelInstance s_instances[OBJECTS];
std::vector<uint8_t> s_image;


// Scales the low 16 bits of the generator, so lo can occur and hi cannot: between 0.5 and 99.5, a
// draw of 0x8000 gives 50.0.
f32 oblightBenchRandom(f32 lo, f32 hi) { return lo + (hi - lo) * static_cast<f32>(randNext() & 0xFFFF) / 65536.0f; }

void oblightBenchAddLight(i32 i) {
    ModelEmitter& e = s_emitters[i];
    e = ModelEmitter{};
    e.kind = 1;
    e.flags = i % 3 == 0 ? 0x10 : 0;
    e.points[0][0] = oblightBenchRandom(0.5f, 10.0f * ROOMS - 0.5f);
    e.points[0][1] = oblightBenchRandom(1.5f, 3.5f);
    e.points[0][2] = oblightBenchRandom(0.5f, 9.5f);
    e.colour = 0xC0A08000u;
    e.radius = 6.0f;
    e.innerRadius = 2.0f;
    e.baseIntensity = e.intensity = 200;
    // Rooms are 10 units long in x, so x = 37.2 gives room 4. The range drawn above keeps the
    // result within 1 to ROOMS, which the array index below relies on.
    const i32 room = static_cast<i32>(e.points[0][0] / 10.0f) + 1;
    obAddEmitterLight(&e, &s_ownerInstances[room], 0, 0);
}

// The level, its lights and objects, each object lit once (its stored lights and colour).
void oblightBenchSetUp() {
    benchFreshGameMemory();
    memdbReset(3);
    memsbReset(3);
    s_image = datakit::writeBgLevel(bgTestRowLevel(ROOMS));
    // The image is copied into level memory aligned to 64 bytes, and the loader is given that
    // copy.
    u8* copy = static_cast<u8*>(memAllocAlign(64, static_cast<u32>(s_image.size()), MEM_LEVEL));
    std::memcpy(copy, s_image.data(), s_image.size());
    bgLoadLevelImage(copy, static_cast<u32>(s_image.size()));
    obEmitterLightsNewLevel();
    // A fixed seed gives both benchmarks the same lights and objects, so their times can be
    // compared. Adding or reordering random draws changes the whole scene after that point.
    randSeed(7);
    for (i32 r = 0; r <= ROOMS; ++r) {
        s_owners[r] = PropRecord{};
        s_owners[r].room = r;
        s_ownerInstances[r] = ModelInstance{};
        s_ownerInstances[r].owner = &s_owners[r];
    }
    for (i32 i = 0; i < STATIC_LIGHTS; ++i) oblightBenchAddLight(i);
    // The order matters: lights added before this call are the static ones for the tree, and those
    // added after it stay dynamic.
    bgBuildLightTree();
    for (i32 i = STATIC_LIGHTS; i < STATIC_LIGHTS + DYNAMIC_LIGHTS; ++i) oblightBenchAddLight(i);
    g_gameRunningLevel = 1;
    gameTicksF = 1.0f;
    for (i32 i = 0; i < OBJECTS; ++i) {
        PropRecord& o = s_objects[i];
        ModelInstance& m = s_instances[i];
        o = PropRecord{};
        m = ModelInstance{};
        o.model = &m;
        m.owner = &o;
        m.lightKinds[0] = m.lightKinds[1] = -1;
        m.ambient[0] = m.ambient[1] = m.ambient[2] = 60;
        m.ambient[3] = 255;
        o.word88 = -1;
        o.position[0] = oblightBenchRandom(0.5f, 10.0f * ROOMS - 0.5f);
        o.position[1] = 2.0f;
        o.position[2] = oblightBenchRandom(0.5f, 9.5f);
        o.room = static_cast<i32>(o.position[0] / 10.0f) + 1;
        o.flags = LIVE;
        // Gives every object stored lights before timing starts, so the cached benchmark does not
        // have to begin with unlit objects.
        obSetupLighting(&m);
    }
}

// One frame: the per-frame words move to last frame's, the frame arena flips.
void oblightBenchFrame(bool keepLastFrame) {
    memdbFlip();
    for (PropRecord& o : s_objects) {
        // Zero stands for not seen last frame, which forces the full path. The mask must be copied
        // before the next line clears it; otherwise both benchmarks would take that path.
        o.prevViewMask = keepLastFrame ? o.viewMask : 0;
        o.viewMask = 0;
    }
    for (ModelInstance& m : s_instances) obSetupLighting(&m);
}

void BM_ObSetupLightingFull(benchmark::State& state) {
    oblightBenchSetUp();
    for (auto _ : state) oblightBenchFrame(false);
    // Counts objects rather than frames, so the rate reads as objects lit per second in both
    // benchmarks.
    state.SetItemsProcessed(state.iterations() * OBJECTS);
}
BENCHMARK(BM_ObSetupLightingFull);

void BM_ObSetupLightingCached(benchmark::State& state) {
    oblightBenchSetUp();
    for (auto _ : state) oblightBenchFrame(true);
    state.SetItemsProcessed(state.iterations() * OBJECTS);
}
BENCHMARK(BM_ObSetupLightingCached);

}  // namespace
