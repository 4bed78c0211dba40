// Pak lookups are linear over the directories, with a last-hit cache that makes repeated
// access to one member, and to members of the pak last used, cheap; textFormat copies a
// template once. Compare the cached and the uncached lookups over a 2,000-member pak.
#include "core/lang.h"
#include "core/mem.h"
#include "core/packfile.h"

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

}  // namespace
