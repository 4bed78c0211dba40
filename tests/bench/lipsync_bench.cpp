// Lip sync and the pose corrections. BM_LipSyncFromText builds the keys of the sample level's
// spoken lines (the level start's two passes: count, then fill). BM_AnimPostPose runs the
// corrections after the bone pass for 54 seen characters of the 23-bone human skeleton, each
// speaking (the jaw), shaking (the head) and with two parts hidden. Both are to cost under 1%
// of BM_FrameSampleLevel; both report the heap allocations made while they ran.
#include "bench/alloc_count.h"
#include "bench/chr_bench_level.h"

#include "anim/anim.h"
#include "anim/animlayers.h"
#include "anim/lipsync.h"
#include "character/chrrecord.h"
#include "core/maths.h"
#include "core/mem.h"
#include "core/time.h"
#include "datakit/figure.h"
#include "model/obskeleton.h"

#include <benchmark/benchmark.h>

#include <cstring>

namespace {

// The sample level's lines: the stander's hail, the guards' and the civilians' remarks.
const char* const LINES[] = {
    "Guard: Stop right there! Nobody goes up to the gallery tonight.",
    "Guard: Did you hear that?",
    "Guard: Over there, by the steps!",
    "Guard: I see you. Come out slowly.",
    "Guard: Ugh!",
    "Guard: Quiet night. Too quiet for my liking.",
    "Porter: Who left these crates in the hall again?",
    "Porter: I'm just the porter, don't shoot!",
    "Porter: Help! Somebody help me!",
    "Porter: Mind the barrel, it's full of oil.",
};

void BM_LipSyncFromText(benchmark::State& state) {
    benchChrDefinitionLevel();
    // Level memory is taken once; each run counts the lines and fills the same room again.
    i32 count = 0;
    for (const char* line : LINES) animLipSyncFromText(line, &count, nullptr);
    const i32 keys = count;
    void* buffer = animLipSyncAlloc(&count);
    const auto allocs = benchAllocCount();
    for (auto _ : state) {
        count = 0;
        for (const char* line : LINES) animLipSyncFromText(line, &count, nullptr);
        count = 0;
        for (const char* line : LINES) benchmark::DoNotOptimize(animLipSyncFromText(line, &count, buffer));
    }
    const double heap = static_cast<double>(benchAllocCount() - allocs);
    state.counters["heap allocs"] = heap;
    state.counters["keys"] = keys;
    state.SetItemsProcessed(state.iterations() * static_cast<i64>(sizeof LINES / sizeof LINES[0]));
    g_gameState = 0;
}
BENCHMARK(BM_LipSyncFromText)->Unit(benchmark::kMicrosecond);

PropRecord* s_crowd[CHR_RECORDS];

void BM_AnimPostPose(benchmark::State& state) {
    // Records made by hand in level memory: nothing here asks the world about floors.
    benchChrDefinitionLevel();
    static const i32 WORDS[23] = {3, 4, 5, 6, 21, 8, 10, 14, 12, 7, 9, 13, 11, 16, 18, 20, 15, 17, 19, 23, 22, 24, 25};
    auto* skeleton = static_cast<SkeletonRecord*>(memAlloc(sizeof(SkeletonRecord), MEM_LEVEL));
    std::memset(skeleton, 0, sizeof *skeleton);
    for (i32 c = 0; c < 23; ++c) skeleton->namedBones[WORDS[c] - 3] = static_cast<u32>(c);
    auto* row = static_cast<BindPoseRow*>(memAlloc(sizeof(BindPoseRow), MEM_LEVEL));
    std::memset(row, 0, sizeof *row);
    row->skeletonType = datakit::FIGURE_SKELETON_TYPE;
    auto* header = static_cast<ModelHeader*>(memAlloc(sizeof(ModelHeader), MEM_LEVEL));
    std::memset(header, 0, sizeof *header);
    header->skin = datakit::FIGURE_BONES;
    i32 count = 0;
    animLipSyncFromText(LINES[0], &count, nullptr);
    void* keys = animLipSyncAlloc(&count);
    animLipSyncFromText(LINES[0], &count, keys);
    auto* objects = static_cast<PropRecord*>(memAlloc(sizeof(PropRecord) * CHR_RECORDS, MEM_LEVEL));
    auto* instances = static_cast<ModelInstance*>(memAlloc(sizeof(ModelInstance) * CHR_RECORDS, MEM_LEVEL));
    auto* records = static_cast<ChrRecord*>(memAlloc(sizeof(ChrRecord) * CHR_RECORDS, MEM_LEVEL));
    std::memset(objects, 0, sizeof(PropRecord) * CHR_RECORDS);
    std::memset(instances, 0, sizeof(ModelInstance) * CHR_RECORDS);
    std::memset(records, 0, sizeof(ChrRecord) * CHR_RECORDS);
    const i32 crowd = CHR_RECORDS;
    for (i32 slot = 0; slot < CHR_RECORDS; ++slot) {
        PropRecord* c = &objects[slot];
        ModelInstance* in = &instances[slot];
        ChrRecord* chr = &records[slot];
        s_crowd[slot] = c;
        auto* bones = static_cast<Matrix4*>(memAlloc(sizeof(Matrix4) * datakit::FIGURE_BONES, MEM_LEVEL));
        mtxIdentityArray(bones, datakit::FIGURE_BONES);
        in->owner = c;
        in->model = header;
        in->boneMatrices = reinterpret_cast<f32*>(bones);
        in->skeleton = skeleton;
        in->skeletonRow = row;
        in->overlay.state = 1;
        in->gunPose.masterFlags = 1;
        c->model = in;
        c->type = PROP_TYPE_CHR;
        c->ext = chr;
        c->viewMask = 1;
        chr->obj = c;
        chr->slot = slot;
        chr->hiddenParts = 0x40 | 0x100;
        chr->shake[0] = 0.2f, chr->shake[1] = 0.003f;
        chr->speech.voice = -1;
        chr->speech.timer = 1.0e9f;
        chr->speech.level = 0.5f;
        chr->speech.mouthScale = 0.5f;
        chr->speech.syncKeys = keys;
    }
    gameTicks = 1;
    gameTicksF = 1.0f;
    const auto allocs = benchAllocCount();
    for (auto _ : state) {
        for (PropRecord* c : s_crowd)
            if (c && c->model) animPostPose(c->model.get(), c);
        benchmark::ClobberMemory();
    }
    const double heap = static_cast<double>(benchAllocCount() - allocs);
    state.counters["heap allocs"] = heap;
    state.counters["characters"] = crowd;
    g_gameState = 0;
}
BENCHMARK(BM_AnimPostPose)->Unit(benchmark::kMicrosecond);

}  // namespace
