// The character commands of the scripts: 54 characters in the script-driven behaviour, as many
// of them as the 50 script slots allow each running a short script of a goto onto its own pad, a
// turn, a facing, yaw, pad and distance queries, once per iteration (one frame of their scripts). The script part of a
// frame should cost under 3% of BM_FrameSampleLevel; the heap allocations of the timed loop are
// reported.
#include "bench/alloc_count.h"
#include "bench/chr_bench_level.h"

#include "bg/bg.h"
#include "character/chrrecord.h"
#include "character/chrscriptmove.h"
#include "datakit/script.h"
#include "enemy/aicore.h"
#include "game/gameticks.h"
#include "vm/vm.h"

#include <benchmark/benchmark.h>
#include <cstring>

namespace {

PadRecord s_pads[CHR_RECORDS];
u32 s_image[256];  // static storage: below 4 GiB
u32 s_ids[CHR_RECORDS];

i32 chrScriptImage() {
    datakit::ScriptBuilder b;
    // Like a character's own script: a few commands a frame, each frame ending in a turn or a
    // goto that yields it.
    b.label("loop")
        .cmd(26, {-1})
        .op(OP_POP)
        .cmd(61, {-1, 45.0f, 1})  // turns at once and yields the frame
        .cmd(24, {-1})            // the pad it stands on: the goto there yields the frame
        .push(0xFFFFFFFFu)
        .cmd(0)
        .cmd(53, {-1, -1})
        .op(OP_POP)
        .cmd(62, {-1, 90.0f})
        .opTo(OP_JUMP, "loop");
    const std::vector<u32> image = b.build();
    std::memcpy(s_image, image.data(), image.size() * 4);
    return static_cast<i32>(image.size());
}

void BM_VmChrCommands(benchmark::State& state) {
    bgLevelEnd();  // no rooms of a level an earlier benchmark left
    benchChrDefinitionLevel(true);
    benchChrPads(s_pads, 2.0f);
    chrAllocRecords();
    vmCommandsInit();
    vmResetAll();
    const i32 length = chrScriptImage();
    const AiBehaviourMask scripts = aiMask(AIB_RUN_SCRIPTS);
    i32 n = 0;
    for (i32 slot = 0; slot < CHR_RECORDS; ++slot) {
        PropRecord* o = chrSpawn(0, 0, slot, s_pads[slot].x, 0, s_pads[slot].z, 0, 1000 + slot, 1, slot, 0);
        ChrRecord* c = o ? chrRecordOf(o) : nullptr;
        if (!c) continue;
        c->behaviour[0] = c->pendingBehaviour[0] = scripts.lo;
        c->behaviour[1] = c->pendingBehaviour[1] = scripts.hi;
        c->step = 1;
        c->curPad = c->destPad = slot;
        const u32 id = vmAlloc(o);
        if (!id) continue;  // the machine holds 50 scripts
        vmStartCode(id, s_image, length);
        vmChrScriptAdd(reinterpret_cast<VmChrScripts*>(c->scriptLists), id);
        s_ids[n++] = id;
    }
    gameLevelTicks = 1000;
    const auto allocs = benchAllocCount();
    for (auto _ : state) {
        for (i32 i = 0; i < n; ++i) {
            vmSetState(vmLookup(s_ids[i]), VM_STATE_RUNNING);
            vmRun(s_ids[i]);
        }
    }
    const auto made = benchAllocCount() - allocs;  // before the counters' own map allocates
    state.counters["scripts"] = n;
    state.counters["heap allocs"] = static_cast<double>(made);
    vmResetAll();
    chrActiveClear();
    g_pads = {};
    g_gameState = 0;
}
BENCHMARK(BM_VmChrCommands)->Unit(benchmark::kMicrosecond);

}  // namespace
