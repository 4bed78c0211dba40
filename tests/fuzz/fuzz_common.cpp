#include "fuzz/fuzz.h"

#include "core/mem.h"
#include "core/packfile.h"
#include "core/preload.h"
#include "game/game.h"
#include "host/null/file_null.h"
#include "host/win.h"
#include "platform/win32_log.h"

#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>

#ifdef ORVANE_FUZZ
// A loader that ends the process is a finding: libFuzzer reports the abort with its input.
extern "C" [[noreturn]] void __real_exit(int status);
extern "C" [[noreturn]] void __wrap_exit(int status) {
    std::fprintf(stderr, "fuzz: the input made the process exit with status %d\n", status);
    std::abort();
}
#endif

namespace {

std::string s_folder;

void fuzzOnce() {
    if (!s_folder.empty()) return;
    setenv("ORVANE_HOST", "null", 1);
    setenv("SDL_AUDIODRIVER", "dummy", 1);
    hostInit(0, nullptr);
    char pattern[] = "/tmp/orvane_fuzz_XXXXXX";
    if (!mkdtemp(pattern)) std::abort();
    s_folder = pattern;
    if (chdir(s_folder.c_str()) != 0) std::abort();
    std::atexit([] {
        std::error_code ec;
        std::filesystem::remove_all(s_folder, ec);
    });
    // The log is formatted as in the game, and dropped: refusals are the expected output.
    logOpen("/dev/null", 32768);
    g_log.enabled = 1;
}

}  // namespace

void fuzzBegin() {
    fuzzOnce();
    for (i32 i = 0; i < packfileGetSlotCount(); ++i) packfileCloseSlot(i);
    g_gameRestart = 0;
    g_gameSetupCurrent = GameSetup{};
    g_gameSetupPending = GameSetup{};
    // The memory manager reports to standard output: keep it quiet between inputs.
    std::fflush(stdout);
    FILE* quiet = std::freopen("/dev/null", "w", stdout);
    memInit(memGameBuffer(), MEM_BUFFER_SIZE);
    memReset();
    std::fflush(stdout);
    (void)quiet;
    hostFileNullReset();
    packfileInit();
    preloadReset();
}

u8* fuzzGameCopy(const uint8_t* data, size_t size) {
    u8* p = static_cast<u8*>(memAllocAlign(64, static_cast<u32>(size), MEM_LEVEL));
    if (size) std::memcpy(p, data, size);
    return p;
}

void fuzzPut(const char* path, const uint8_t* data, size_t size) {
    std::filesystem::path p(path);
    std::error_code ec;
    if (p.has_parent_path()) std::filesystem::create_directories(p.parent_path(), ec);
    std::ofstream(path, std::ios::binary).write(reinterpret_cast<const char*>(data), static_cast<std::streamsize>(size));
}
