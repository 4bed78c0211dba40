// Shared helpers of the memory tests: every test starts from a freshly initialised buffer
// with an empty level, since the buffer is one process-wide singleton.
#pragma once
#include "core/gamesetup.h"
#include "core/lowmem.h"
#include "core/mem.h"

#include <gtest/gtest.h>
#include <unistd.h>
#include <cstdio>
#include <new>
#include <string>

template <class F> std::string memCaptureStdout(F f) {
    std::fflush(stdout);
    testing::internal::CaptureStdout();
    f();
    std::fflush(stdout);
    return testing::internal::GetCapturedStdout();
}

// Death tests match what the child writes to standard error; the memory manager writes
// to standard output, so the child's standard output is sent there first.
#define MEM_EXPECT_EXIT(statement, status, regex)                                      \
    EXPECT_EXIT(                                                                         \
        {                                                                                \
            std::fflush(stdout);                                                         \
            dup2(STDERR_FILENO, STDOUT_FILENO);                                          \
            statement;                                                                   \
        },                                                                               \
        testing::ExitedWithCode(status), regex)

inline u32 memTestAddr(const void* p) { return static_cast<u32>(reinterpret_cast<uptr>(p)); }

class MemFixture : public testing::Test {
public:
    // Fixtures keep game records as members that other records point to through 32-bit fields, so
    // the fixture itself lives below 4 GiB (a long run's heap can grow past it).
    static void* operator new(std::size_t size) {
        void* p = lowmemAlloc(size);
        if (!p) throw std::bad_alloc();
        return p;
    }
    static void operator delete(void* p) { lowmemFree(p); }

protected:
    void SetUp() override {
        g_gameRestart = 0;
        g_gameSetupCurrent = GameSetup{};
        base = memGameBuffer();
        top = base + MEM_BUFFER_SIZE;
        memCaptureStdout([] {
            memInit(memGameBuffer(), MEM_BUFFER_SIZE);
            memReset();
        });
    }
    void TearDown() override {
        g_gameRestart = 0;
        g_gameSetupCurrent = GameSetup{};
    }

    // The level cursor: a level allocation of 0 bytes returns it and leaves it in place.
    u8* levelCursor() { return static_cast<u8*>(memAlloc(0, MEM_LEVEL)); }
    u8* eternalCursor() { return static_cast<u8*>(memAlloc(0, MEM_ETERNAL)); }
    // The local stack pointer: level and local memory share the free count.
    u8* localSp() { return levelCursor() + memGetSharedFree(); }

    u8* base = nullptr;
    u8* top = nullptr;
};
