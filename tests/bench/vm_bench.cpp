// The script machine: 50 scripts at the jump limit in one frame, pak loading without copies,
// and no allocation while scripts run.
#include "bench/alloc_count.h"
#include "bench/bench_folder.h"
#include "datakit/script.h"
#include "game/gameticks.h"
#include "vm/vm.h"
#include "character/chrrecord.h"
#include "vm/vmcutscene.h"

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
                scripts.push_back({p.names[i], p.firstId + i, datakit::ScriptBuilder().push(i).op(OP_END).build(), {}});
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

namespace {

u32 s_waitImages[4][64];

// 50 scripts in mixed waits (timed, global flag, a wait list of 8 entries, a sub-script that
// waits in its turn), asked once per frame whether they may run; none ends.
void BM_VmWaitTick(benchmark::State& state) {
    vmResetAll();
    gameLevelTicks = 0;
    const std::vector<u32> timed = datakit::ScriptBuilder().cmd(78, {1000.0f}).op(OP_END).build();
    const std::vector<u32> flag = datakit::ScriptBuilder().cmd(205, {40}).op(OP_END).build();
    std::memcpy(s_waitImages[0], timed.data(), timed.size() * 4);
    std::memcpy(s_waitImages[1], flag.data(), flag.size() * 4);
    std::vector<u32> ids;
    for (i32 i = 0; i < 44; ++i) {
        const u32 id = vmAlloc(nullptr);
        const i32 k = i % 2;
        vmStartCode(id, s_waitImages[k], static_cast<i32>(k ? flag.size() : timed.size()));
        vmRun(id);
        ids.push_back(id);
    }
    // Four scripts on wait lists of eight tags that never spawn and whose deadline is far off.
    for (i32 i = 0; i < VM_WAIT_LISTS; ++i) {
        const u32 id = vmAlloc(nullptr);
        vmStartCode(id, s_waitImages[0], static_cast<i32>(timed.size()));
        VmWaitList* list = vmWaitListAlloc(id, nullptr, nullptr, 0);
        list->count = VM_WAIT_LIST_ENTRIES;
        for (i32 e = 0; e < VM_WAIT_LIST_ENTRIES; ++e) list->entries[e] = {0x41414100u + static_cast<u32>(e), 1};
        list->deadline = 0x7FFFFFFF;
        vmSetWait(vmLookup(id), VM_WAIT_LIST, static_cast<u32>(reinterpret_cast<uptr>(list)));
        ids.push_back(id);
    }
    // One parent waiting on a sub-script in a timed wait: 50 scripts with the child.
    const u32 parent = vmAlloc(nullptr);
    const u32 child = vmAlloc(nullptr);
    vmStartCode(parent, s_waitImages[0], static_cast<i32>(timed.size()));
    vmStartCode(child, s_waitImages[0], static_cast<i32>(timed.size()));
    vmRun(child);
    vmLookup(parent)->subScript = child;
    vmSetWait(vmLookup(parent), VM_WAIT_SUBSCRIPT, child);
    ids.push_back(parent);
    const std::uint64_t before = benchAllocCount();
    for (auto _ : state) {
        for (u32 id : ids) benchmark::DoNotOptimize(vmUpdateWait(id));
    }
    state.counters["allocations"] = static_cast<double>(benchAllocCount() - before);
    state.counters["scripts"] = static_cast<double>(ids.size() + 1);
    vmResetAll();
}
BENCHMARK(BM_VmWaitTick)->Unit(benchmark::kMicrosecond);

}  // namespace

namespace {

u32 s_cutsceneImage[64];

// The global script tick with a cutscene of 20 participants running (its skip state checked
// every frame) and both speech queues holding lines that do not start on the null device.
void BM_VmGlobalTick(benchmark::State& state) {
    vmResetAll();
    gameLevelTicks = 0;
    std::vector<u32> args{20};
    for (u32 i = 0; i < 20; ++i) args.push_back(0x51000000u + i);
    datakit::ScriptBuilder b;
    b.cmdArgs(71, args).cmd(78, {1000.0f}).op(OP_END);
    const std::vector<u32> image = b.build();
    std::memcpy(s_cutsceneImage, image.data(), image.size() * 4);
    const u32 cut = vmAlloc(nullptr);
    vmStartCode(cut, s_cutsceneImage, static_cast<i32>(image.size()));
    vmRun(cut);
    for (i32 q = 0; q < VM_SPEECH_QUEUES; ++q) {
        const u32 id = q == 0 ? cut : vmAlloc(nullptr);
        VmSpeechQueue* queue = vmSpeechQueueAlloc(id);
        if (queue) queue->count = 0;
    }
    const std::uint64_t before = benchAllocCount();
    for (auto _ : state) vmGlobalTick();
    state.counters["allocations"] = static_cast<double>(benchAllocCount() - before);
    state.counters["participants"] = static_cast<double>(vmCutsceneState()->count);
    vmResetAll();
}
BENCHMARK(BM_VmGlobalTick)->Unit(benchmark::kMicrosecond);

}  // namespace

namespace {

u32 s_tickImages[2][16];

// The characters' script lists served once per frame, as their AI updates do: 54 characters,
// the 50 script slots spread over them (two to five each while they last), most scripts in a
// timed wait and every fifth one running a yield loop. The 2% budget of a frame is against
// BM_FrameSampleLevel.
void BM_VmChrScriptTick(benchmark::State& state) {
    vmResetAll();
    gameLevelTicks = 0;
    const std::vector<u32> timed = datakit::ScriptBuilder().cmd(78, {1000.0f}).op(OP_END).build();
    datakit::ScriptBuilder loop;
    loop.label("loop").push(1).op(OP_POP).cmd(78, {0.0f}).opTo(OP_JUMP, "loop");
    const std::vector<u32> yielding = loop.build();
    std::memcpy(s_tickImages[0], timed.data(), timed.size() * 4);
    std::memcpy(s_tickImages[1], yielding.data(), yielding.size() * 4);
    static VmChrScripts lists[CHR_RECORDS];
    std::memset(lists, 0, sizeof lists);
    i32 scripts = 0;
    for (i32 c = 0; c < CHR_RECORDS; ++c) {
        const i32 want = 2 + c % 4;
        for (i32 k = 0; k < want; ++k) {
            const u32 id = vmAlloc(nullptr);
            if (!id) break;
            const i32 kind = scripts % 5 == 4 ? 1 : 0;
            vmStartCode(id, s_tickImages[kind], static_cast<i32>(kind ? yielding.size() : timed.size()));
            vmChrScriptAdd(&lists[c], id);
            ++scripts;
        }
    }
    u32 step = 0, previous = 0;
    for (VmChrScripts& l : lists) vmChrScriptTick(&l, false, &step, &previous);  // into their waits
    const std::uint64_t before = benchAllocCount();
    for (auto _ : state) {
        ++gameLevelTicks;
        for (VmChrScripts& l : lists) vmChrScriptTick(&l, false, &step, &previous);
    }
    state.counters["allocations"] = static_cast<double>(benchAllocCount() - before);
    state.counters["scripts"] = static_cast<double>(scripts);
    vmResetAll();
}
BENCHMARK(BM_VmChrScriptTick)->Unit(benchmark::kMicrosecond);

}  // namespace
