// Pak lookups are linear over the directories, with a last-hit cache that makes repeated
// access to one member, and to members of the pak last used, cheap; textFormat copies a
// template once. Compare the cached and the uncached lookups over a 2,000-member pak.
//
// The file layer: a small read inside the cached sector costs no disk read, one in another
// sector costs one; a streaming pass over 1 .. 150 requests, one service step at a time.
// The preload list: registration and lookups are linear scans over at most 650 requests.
// Language tables: switching languages is one copy from the preloaded file, against a read
// from the disk.
#include "bench/bench_memory.h"
#include "bench/bench_folder.h"
#include "core/file.h"
#include "core/lang.h"
#include "core/mem.h"
#include "core/packfile.h"
#include "core/preload.h"
#include "platform/win32_main.h"

#include <benchmark/benchmark.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <filesystem>
#include <string>
#include <vector>

namespace {

constexpr int MEMBERS = 2000;

// One pak held whole, opened from a folder of its own.
struct PakSetUp {
    PakSetUp() {
        setenv("ORVANE_HOST", "null", 1);
        std::fflush(stdout);
        memInit(memGameBuffer(), MEM_BUFFER_SIZE);
        memReset();
        char folder[] = "/tmp/orvane_bench_XXXXXX";
        if (!mkdtemp(folder)) std::abort();
        dir = folder;
        if (chdir(folder) != 0) std::abort();  // paths are relative to the data folder
        path = "bench.pak";
        // Header, members of 64 bytes, directory, names (the benchmark links no data kit).
        std::vector<uint8_t> image(16 + MEMBERS * 64, 0);
        std::vector<uint8_t> dir(MEMBERS * 16), table;
        for (int i = 0; i < MEMBERS; ++i) {
            names.push_back("textures/misc/sprite" + std::to_string(i) + ".raw");
            const uint32_t entry[4] = {static_cast<uint32_t>(dir.size() + table.size()), 16u + i * 64u, 64u, 0u};
            std::memcpy(dir.data() + i * 16, entry, 16);
            table.insert(table.end(), names.back().begin(), names.back().end());
            table.push_back(0);
        }
        const uint32_t header[4] = {0x4B433450u, 0, static_cast<uint32_t>(dir.size()), static_cast<uint32_t>(table.size())};
        std::memcpy(image.data(), header, 16);
        image.insert(image.end(), dir.begin(), dir.end());
        image.insert(image.end(), table.begin(), table.end());
        std::ofstream(path, std::ios::binary).write(reinterpret_cast<const char*>(image.data()),
                                                     static_cast<std::streamsize>(image.size()));
        packfileInit();
        if (packfileOpen(path.c_str(), 1, MEM_LEVEL) < 0) std::abort();
    }
    ~PakSetUp() {
        std::error_code ec;
        std::filesystem::remove_all(dir, ec);
    }
    std::string dir, path;
    std::vector<std::string> names;
};

PakSetUp& setUp() {
    static PakSetUp s;
    return s;
}

void BM_PakLookupCachedMember(benchmark::State& state) {
    const char* name = setUp().names[MEMBERS - 1].c_str();
    for (auto _ : state) benchmark::DoNotOptimize(packfileGetMemoryPtr(name));
}
BENCHMARK(BM_PakLookupCachedMember);

void BM_PakLookupEveryMemberInTurn(benchmark::State& state) {
    const std::vector<std::string>& names = setUp().names;
    size_t i = 0;
    for (auto _ : state) {
        benchmark::DoNotOptimize(packfileGetMemoryPtr(names[i].c_str()));
        i = (i + 1) % names.size();
    }
}
BENCHMARK(BM_PakLookupEveryMemberInTurn);

void BM_TextFormat(benchmark::State& state) {
    char out[256];
    for (auto _ : state) {
        textFormat(out, sizeof out, "Press %1 to pick up the %2 (%3 left)", "ssd", "LCONTROL", "pistol", 12);
        benchmark::DoNotOptimize(out);
    }
}
BENCHMARK(BM_TextFormat);

// ---- File layer ---------------------------------------------------------------------------


// Ten bytes at a position inside a sector: the same sector every time (the cache holds it)
// or two sectors in turn (every read misses and reads its sector from the disk).
void BM_FileReadSmall(benchmark::State& state, bool sameSector) {
    BenchFolder folder;
    BenchFolder::put("read.bin", std::vector<uint8_t>(16384, 7));
    i32 h = fileOpen("read.bin", FILE_MODE_READ);
    if (h < 0) std::abort();
    u8 out[16];
    i32 turn = 0;
    for (auto _ : state) {
        fileSeek(h, sameSector || (turn ^= 1) ? 2050 : 6146, 1);
        benchmark::DoNotOptimize(fileRead(h, out, 10));
    }
    fileClose(h);
}
BENCHMARK_CAPTURE(BM_FileReadSmall, cached_sector, true);
BENCHMARK_CAPTURE(BM_FileReadSmall, sector_miss, false);

// A pass of the streaming queue: `n` requests each read 2,048 bytes; the service runs until
// all are done.
void BM_FileStreamPass(benchmark::State& state) {
    BenchFolder folder;
    const i32 n = static_cast<i32>(state.range(0));
    BenchFolder::put("stream.bin", std::vector<uint8_t>(2048 * 150, 3));
    i32 h = fileOpen("stream.bin", FILE_MODE_READ);
    if (h < 0) std::abort();
    std::vector<i32> ids;
    for (i32 i = 0; i < n; ++i) ids.push_back(fileStreamOpenHandle(h, static_cast<u32>(i) * 2048));
    for (i32 id : ids)
        if (id < 0) std::abort();
    std::vector<uint8_t> out(2048 * 150);
    i64 steps = 0;
    for (auto _ : state) {
        for (i32 i = 0; i < n; ++i) fileStreamRead(ids[i], out.data() + i * 2048, 0, 2048);
        for (i32 left = n; left > 0; ++steps) {
            fileStreamService();
            left = 0;
            for (i32 id : ids) left += fileStreamIsDone(id) == 1 ? 0 : 1;
        }
    }
    state.counters["steps_per_pass"] = benchmark::Counter(static_cast<double>(steps) / static_cast<double>(state.iterations()));
    for (i32 id : ids) fileStreamClose(id);
    fileClose(h);
}
BENCHMARK(BM_FileStreamPass)->Arg(1)->Arg(16)->Arg(150);

// ---- A large pak held whole ------------------------------------------------------------------

// A pak of 50 members of 1 MB (50 MB), written once into a folder of its own.
struct LargePak {
    LargePak() {
        setenv("ORVANE_HOST", "null", 1);
        char folder[] = "/tmp/orvane_bench_XXXXXX";
        if (!mkdtemp(folder)) std::abort();
        dir = folder;
        path = dir + "/large.pak";
        constexpr u32 MEMBER = 1u << 20, COUNT = 50;
        std::vector<uint8_t> image(16 + static_cast<size_t>(COUNT) * MEMBER);
        for (size_t i = 16; i < image.size(); ++i) image[i] = static_cast<uint8_t>(i * 31);
        std::vector<uint8_t> directory(COUNT * 16), names;
        for (u32 i = 0; i < COUNT; ++i) {
            const std::string name = "data/member" + std::to_string(i) + ".raw";
            const uint32_t entry[4] = {static_cast<uint32_t>(directory.size() + names.size()), 16u + i * MEMBER, MEMBER, 0u};
            std::memcpy(directory.data() + i * 16, entry, 16);
            names.insert(names.end(), name.begin(), name.end());
            names.push_back(0);
        }
        names.resize((names.size() + 3) & ~size_t{3}, 0);
        const uint32_t header[4] = {0x4B433450u, 0, static_cast<uint32_t>(directory.size()), static_cast<uint32_t>(names.size())};
        std::memcpy(image.data(), header, 16);
        image.insert(image.end(), directory.begin(), directory.end());
        image.insert(image.end(), names.begin(), names.end());
        size = image.size();
        std::ofstream(path, std::ios::binary).write(reinterpret_cast<const char*>(image.data()),
                                                     static_cast<std::streamsize>(image.size()));
    }
    ~LargePak() {
        std::error_code ec;
        std::filesystem::remove_all(dir, ec);
    }
    std::string dir, path;
    size_t size = 0;
};

LargePak& largePak() {
    static LargePak p;
    return p;
}

// The two halves of one comparison: the pak opened whole into level memory (read, checked,
// relocated), and a plain read of the same file into memory of the process. Both write
// into memory that an earlier run has touched already.
void BM_PakOpenWhole50MB(benchmark::State& state) {
    LargePak& pak = largePak();
    char cwd[4096];
    if (!getcwd(cwd, sizeof cwd) || chdir(pak.dir.c_str()) != 0) std::abort();  // paths are relative
    benchFreshGameMemory();
    packfileInit();
    if (packfileOpen("large.pak", 1, MEM_LEVEL) < 0) std::abort();  // its pages touched once, as the read's are
    for (auto _ : state) {
        state.PauseTiming();
        packfileInit();
        memReset();
        state.ResumeTiming();
        if (packfileOpen("large.pak", 1, MEM_LEVEL) < 0) std::abort();
    }
    packfileInit();
    memReset();
    if (chdir(cwd) != 0) std::abort();
    state.SetBytesProcessed(static_cast<i64>(state.iterations()) * static_cast<i64>(pak.size));
}
BENCHMARK(BM_PakOpenWhole50MB)->Iterations(12)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_PlainRead50MB(benchmark::State& state) {
    LargePak& pak = largePak();
    std::vector<uint8_t> into(pak.size, 1);
    for (auto _ : state) {
        std::FILE* f = std::fopen(pak.path.c_str(), "rb");
        if (!f) std::abort();
        if (std::fread(into.data(), 1, into.size(), f) != into.size()) std::abort();
        std::fclose(f);
        benchmark::DoNotOptimize(into.data());
    }
    state.SetBytesProcessed(static_cast<i64>(state.iterations()) * static_cast<i64>(pak.size));
}
BENCHMARK(BM_PlainRead50MB)->Iterations(12)->Unit(benchmark::kMillisecond)->UseRealTime();

// ---- Preload list ---------------------------------------------------------------------------

std::vector<std::string>& preloadNames() {
    static std::vector<std::string> names;
    if (names.empty())
        for (i32 i = 0; i < MAX_PRELOAD_REQUESTS; ++i) names.push_back("data/preload" + std::to_string(i) + ".raw");
    return names;
}

// Registering a full list of 650 files (each add looks for the name first).
void BM_PreloadRegisterFullList(benchmark::State& state) {
    packfileInit();
    const std::vector<std::string>& names = preloadNames();
    for (auto _ : state) {
        preloadReset();
        for (const std::string& n : names) preloadAddFile(n.c_str(), nullptr);
    }
    if (preloadGetCount() != MAX_PRELOAD_REQUESTS) std::abort();
    preloadReset();
}
BENCHMARK(BM_PreloadRegisterFullList);

// A lookup in a full list: the first slot, or the last (a scan of all 650).
void BM_PreloadFind(benchmark::State& state, bool last) {
    packfileInit();
    const std::vector<std::string>& names = preloadNames();
    preloadReset();
    for (const std::string& n : names) preloadAddFile(n.c_str(), nullptr);
    const char* name = (last ? names.back() : names.front()).c_str();
    for (auto _ : state) benchmark::DoNotOptimize(preloadFindFile(name));
    preloadReset();
}
BENCHMARK_CAPTURE(BM_PreloadFind, first_slot, false);
BENCHMARK_CAPTURE(BM_PreloadFind, last_slot, true);

// ---- Language tables --------------------------------------------------------------------------

// A table file of 6,526 texts of about 40 bytes (the benchmark links no data kit).
std::vector<uint8_t> benchStringTable(char letter) {
    std::vector<uint8_t> out(TEXT_STRING_COUNT * 4, 0);
    for (i32 id = 0; id < TEXT_STRING_COUNT; ++id) {
        const u32 offset = static_cast<u32>(out.size());
        std::memcpy(out.data() + id * 4, &offset, 4);
        std::string text = std::string(32, letter) + " " + std::to_string(id);
        out.insert(out.end(), text.begin(), text.end());
        out.push_back(0);
    }
    return out;
}

// Switching between two languages: from the preloaded files, or read from the disk.
void BM_TextSwitchLanguage(benchmark::State& state, bool preloaded) {
    BenchFolder folder;
    benchFreshGameMemory();
    packfileInit();
    preloadReset();
    g_stringTable = StringTable{nullptr, 0};
    char name[TEXT_FILE_NAME_SIZE];
    for (i32 l = 0; l < TEXT_LANGUAGE_COUNT; ++l) {
        textLanguageFileName(l, name, sizeof name);
        BenchFolder::put(name, benchStringTable(static_cast<char>('a' + l)));
    }
    const i32 saved = winLanguage;
    winLanguage = 0;
    textLoadLanguage();
    if (preloaded) {
        textPreloadLanguages();
        preloadExec();
    }
    i32 turn = 0;
    for (auto _ : state) {
        winLanguage = (turn ^= 1) ? 3 : 0;
        textLoadLanguage();
        benchmark::DoNotOptimize(g_stringTable.strings[TEXT_STRING_COUNT - 1].get());
    }
    if (textGet(7)[0] != (winLanguage == 3 ? 'd' : 'a')) std::abort();
    state.SetBytesProcessed(static_cast<i64>(state.iterations()) * static_cast<i64>(benchStringTable('a').size()));
    winLanguage = saved;
    preloadReset();
    packfileInit();
    g_stringTable = StringTable{nullptr, 0};
}
BENCHMARK_CAPTURE(BM_TextSwitchLanguage, preloaded, true);
BENCHMARK_CAPTURE(BM_TextSwitchLanguage, from_disk, false);

}  // namespace
