// The script machine: 50 scripts at the jump limit in one frame, pak loading without copies,
// and no allocation while scripts run.
#include "bench/alloc_count.h"
#include "bench/bench_folder.h"
#include "datakit/script.h"
#include "vm/vm.h"

#include <benchmark/benchmark.h>
#include <cstdlib>
#include <cstring>

namespace {

u32 s_image[256];  // static storage: below 4 GiB

// A loop that never waits: every run stops at the jump limit.
i32 loopImage() {
    datakit::ScriptBuilder b;
    b.op(OP_LOCALS, {1})
        .label("loop")
        .op(OP_GETLOCAL, {0})
        .push(1)
        .op(OP_IADD)
        .op(OP_SETLOCAL, {0})
        .cmd(22, {7, 1})
        .cmd(23, {7})
        .op(OP_POP)
        .opTo(OP_JUMP, "loop");
    const std::vector<u32> image = b.build();
    std::memcpy(s_image, image.data(), image.size() * 4);
    return static_cast<i32>(image.size());
}

void BM_VmFiftyScriptsAtTheJumpLimit(benchmark::State& state) {
    const i32 length = loopImage();
    vmResetAll();
    u32 ids[VM_SLOTS];
    for (u32& id : ids) {
        id = vmAlloc(nullptr);
        vmStartCode(id, s_image, length);
    }
    const std::uint64_t before = benchAllocCount();
    for (auto _ : state) {
        for (u32 id : ids) benchmark::DoNotOptimize(vmRun(id));
    }
    state.counters["allocations"] = static_cast<double>(benchAllocCount() - before);
    state.counters["yields"] = vmLookup(ids[0])->yieldCount;
    vmResetAll();
}
BENCHMARK(BM_VmFiftyScriptsAtTheJumpLimit)->Unit(benchmark::kMicrosecond);

}  // namespace

#include "core/mem.h"
#include "core/packfile.h"
#include "game/game.h"

#include <filesystem>
#include <unistd.h>

namespace {

// Level 67's pak of 53 scripts and the shared pak, in a folder of their own.
struct ScriptPaks {
    ScriptPaks() {
        std::fflush(stdout);
        memInit(memGameBuffer(), MEM_BUFFER_SIZE);
        memReset();
        for (const VmPakInfo& p : VM_PAKS) {
            if (p.level != 67 && p.level != 0) continue;
            std::vector<datakit::AssembledScript> scripts;
            for (int i = 0; i < p.count; ++i)
                scripts.push_back({p.names[i], p.firstId + i, datakit::ScriptBuilder().push(i).op(OP_END).build()});
            if (!datakit::writeScriptPak(p.pak, scripts)) std::abort();
        }
        packfileInit();
        g_gameRunningLevel = 67;
    }
    BenchFolder folder;
};

// Rows whose image lies outside every open pak's memory: copies.
int copiedRows() {
    int copies = 0;
    for (int id = 1; id < VM_SCRIPT_ROWS; ++id) {
        const u8* code = reinterpret_cast<const u8*>(g_vmScripts[id].code.get());
        if (!code) continue;
        bool inPak = false;
        for (i32 s = 0; s < packfileGetSlotCount(); ++s) {
            const PakSlot* slot = packfileGetSlot(s);
            inPak |= slot && slot->image && code >= slot->image && code < reinterpret_cast<const u8*>(slot->directory);
        }
        copies += !inPak;
    }
    return copies;
}

void BM_VmLoadLevelPaks(benchmark::State& state) {
    static ScriptPaks paks;
    int loaded = 0;
    for (auto _ : state) {
        packfileClosePeriod(MEM_LEVEL);
        memReset();
        vmLoadLevelPaks();
        loaded = 0;
        for (const VmScript& s : g_vmScripts) loaded += s.code ? 1 : 0;
    }
    state.counters["scripts"] = loaded;
    state.counters["copies"] = copiedRows();
}
BENCHMARK(BM_VmLoadLevelPaks)->Unit(benchmark::kMicrosecond);

}  // namespace
