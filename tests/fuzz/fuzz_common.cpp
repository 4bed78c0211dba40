/*
 * Carries an input from the libFuzzer entry point into the harness's fuzzOne, on a game state
 * rebuilt just before it. The first input also sets up the process: null host, temporary working
 * folder, silenced output. The remaining functions are helpers a harness calls from fuzzOne to
 * copy the input into game memory, write it as a file, or get a graphics or sound device. Devices
 * and the stepped clock outlive an input, while game memory and the pak slots do not.
 */
#include "fuzz/fuzz.h"

#include "core/mem.h"
#include "core/packfile.h"
#include "core/preload.h"
#include "game/game.h"
#include "host/common/host_internal.h"
#include "host/null/file_null.h"
#include "host/null_device_helper.h"
#include "host/win.h"
#include "openal/al.h"
#include "platform/win32_frame.h"
#include "platform/win32_log.h"

#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <memory>

namespace {

std::string s_folder;
bool s_inInput;  // inside fuzzOne: an exit is the loader's

}  // namespace

#ifdef ORVANE_FUZZ
// A loader that ends the process is a finding: libFuzzer reports the abort with its input.
// Exits of libFuzzer itself go through.
extern "C" [[noreturn]] void __real_exit(int status);
// The names follow the linker's wrap convention: calls to exit arrive here, and __real_exit is the
// C library's own.
extern "C" [[noreturn]] void __wrap_exit(int status) {
    if (!s_inInput) __real_exit(status);
    std::fprintf(stderr, "fuzz: the input made the process exit with status %d\n", status);
    std::abort();
}
#endif

namespace {

void fuzzOnce() {
    // The folder's name doubles as the "already set up" flag, so it must stay non-empty once
    // assigned.
    if (!s_folder.empty()) return;
    setenv("ORVANE_HOST", "null", 1);
    setenv("SDL_AUDIODRIVER", "dummy", 1);
    hostInit(0, nullptr);
    char pattern[] = "/tmp/orvane_fuzz_XXXXXX";
    if (!mkdtemp(pattern)) std::abort();
    s_folder = pattern;
    if (chdir(s_folder.c_str()) != 0) std::abort();
    std::atexit([] {
        // The error code keeps a failed removal from throwing while the process is exiting.
        std::error_code ec;
        std::filesystem::remove_all(s_folder, ec);
    });
    // The memory manager reports every reset to standard output: it is dropped, as is the
    // log (formatted as in the game): refusals are the expected output.
    std::fflush(stdout);
    if (!std::freopen("/dev/null", "w", stdout)) std::abort();
    logOpen("/dev/null", 32768);
    g_log.enabled = 1;
}

void fuzzBegin() {
    fuzzOnce();
    // Slots are closed before the memory is set up anew, because a registered image may lie in
    // game memory.
    for (i32 i = 0; i < packfileGetSlotCount(); ++i) packfileCloseSlot(i);
    g_gameRestart = 0;
    g_gameSetupCurrent = GameSetup{};
    g_gameSetupPending = GameSetup{};
    memInit(memGameBuffer(), MEM_BUFFER_SIZE);
    memReset();
    hostFileNullReset();
    packfileInit();
    preloadReset();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    fuzzBegin();
    s_inInput = true;
    fuzzOne(data, size);
    s_inInput = false;
    return 0;
}

u8* fuzzGameCopy(const uint8_t* data, size_t size) {
    // The caller does not free the copy: the next input's memInit takes the whole buffer back.
    u8* p = static_cast<u8*>(memAllocAlign(64, static_cast<u32>(size), MEM_LEVEL));
    // An empty input may come with a null pointer, which memcpy must not be given.
    if (size) std::memcpy(p, data, size);
    return p;
}

void fuzzPut(const char* path, const uint8_t* data, size_t size) {
    std::filesystem::path p(path);
    std::error_code ec;
    if (p.has_parent_path()) std::filesystem::create_directories(p.parent_path(), ec);
    std::ofstream(path, std::ios::binary).write(reinterpret_cast<const char*>(data), static_cast<std::streamsize>(size));
}

void fuzzGraphicsDevice() {
    static std::unique_ptr<GfxOutput> output;
    static std::unique_ptr<GfxDevice> device;
    if (!device) {
        GfxCaps caps = {};
        caps.textureCaps = GFXPTEXTURECAPS_POW2;
        caps.maxTextureWidth = caps.maxTextureHeight = 4096;
        caps.vertexShaderVersion = 0xFFFE0300;
        hostTestNullDevice(640, 480, caps, GFX_CREATE_MIXED_VERTEXPROCESSING, &output, &device);
        g_caps = caps;
    }
    g_dev = device.get();
    g_currentMode = {640, 480, 60};
}

void fuzzSoundDevice() {
    static const bool made = alutInit() == 1;
    (void)made;
}

namespace {
u64 s_clockNs, s_clockStep;
// Time moves by readings, not by the machine's speed: with a 20 ms step the first readings give
// 20, 40 and 60 ms. The count carries on into the next input.
u64 steppedClock(HostClockRead, void*) { return s_clockNs += s_clockStep; }
}  // namespace

void fuzzSteppedClock(u64 stepNs) {
    setenv("ORVANE_CPU_NO_TSC", "1", 1);
    s_clockStep = stepNs;
    hostSetTestClock(steppedClock, nullptr);
}
