// Helpers shared by the common host files, and resets that tests use between cases.
// Internal to host/ (and tests/host): the game never includes this.
#pragma once
#include "core/types.h"

// argv[1..] joined by single spaces into `out` (cut at `size`, always terminated).
void hostJoinArgs(int argc, char** argv, char* out, u32 size);

// Test resets: drop every queued message and a pending quit; remove every hook;
// put the accessibility records back to their start values.
void hostClearMessages();
void hostRemoveAllHooks();
void hostResetAccessibility();
u32 hostQueuedMessageCount();

// Saves 0xAARRGGBB rows as a .png or .ppm file (by the name's extension, .ppm for
// anything else); false when the file cannot be written.
bool hostSaveImage(const char* path, const u32* pixels, u32 width, u32 height);

// Test clock: while one is set, the tick count and both counters read it (nanoseconds from
// an arbitrary start) in place of the machine's clock, one call per read, told which of the
// three is read; the time-stamp counter then runs at the processor speed the registry gives.
// Null: the machine's clock again.
enum HostClockRead { HOST_CLOCK_TICK_COUNT, HOST_CLOCK_PERFORMANCE_COUNTER, HOST_CLOCK_TIME_STAMP_COUNTER };
typedef u64 (*HostTestClockFn)(HostClockRead read, void* user);
void hostSetTestClock(HostTestClockFn clock, void* user);
